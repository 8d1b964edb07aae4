// The teletype's keyboard: its type-ahead line, and the program's reads of
// it through devices 01 and 020.
//
// Keys typed while the PanelWindow or the DisplayWindow has the focus
// collect in a type-ahead line of at most 254 characters. Only Enter (13)
// and the codes 32 to 126 count, and the case of letters is exchanged, so a
// key without Shift gives a capital. Enter discards whatever was typed and
// not yet read and leaves a carriage return waiting; keys typed while it
// waits are lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cpu/io_words.h"

namespace h112 {

struct Devices;

inline constexpr int32_t kMaxInputLength = 254;

inline constexpr int32_t kReadCarriageReturn = 0215;  // what both deliver for Enter

struct Keyboard {
    std::string input_line;  // characters typed and not yet discarded, at most 254
    int32_t read_pos = 0;    // how many of them the program has read
    int32_t line_ready = 0;  // 1: Enter was typed and its carriage return not yet read

    // Pasted text not yet typed: each character is typed only when the
    // program has read everything typed before it.
    std::string paste_pending;
    size_t paste_pos = 0;  // the next character of paste_pending to type
};

// Whether the keyboard takes the code at all: Enter (13) and 32 to 126.
bool keyboard_accepts(int32_t code);

// One typed character code, from a Char event of either window or a paste.
void keyboard_input(Devices& d, int32_t code);

// A key the operator typed (a Char event of either window): told to the
// machine's history, then taken as keyboard_input takes it.
void key_typed(Devices& d, int32_t code);

// The program's read of device 01 or 020: delivers the next character or
// the waiting carriage return into A and returns true, or returns false
// with A unchanged when nothing is waiting. Device 01 echoes what it
// delivers on the printer.
bool keyboard_read(Devices& d, int32_t device);

// M CLR: empties the type-ahead line and drops any text still to be pasted;
// a waiting carriage return stays.
void keyboard_reset(Devices& d);

}  // namespace h112
