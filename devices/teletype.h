// The teletype: its keyboard, read by the program through devices 01 and
// 020, and its printer, whose paper is the DisplayWindow.
//
// Keyboard. Keys typed while the PanelWindow or the DisplayWindow has the
// focus collect in a type-ahead line of at most 254 characters. Only Enter
// (13) and the codes 32 to 126 count, and the case of letters is exchanged,
// so a key without Shift gives a capital. Enter discards whatever was typed
// and not yet read and leaves a carriage return waiting; keys typed while it
// waits are lost.
//
// Printer. Every character waits the printer delay first, then draws the
// blue banner "*** TTY MODE ***" below the text while the cursor stands at
// the left edge, and redraws the current line from its left edge with the
// character added. A carriage return moves to the next line, and at the
// bottom scrolls the page up one line.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace h112 {

struct Machine;

inline constexpr int32_t kTeletypeKeyboard = 01;      // capitals with the bit 0200, echoed
inline constexpr int32_t kPlainKeyboard = 020;        // the stored 7-bit code, no echo
inline constexpr int32_t kReadCarriageReturn = 0215;  // what both deliver for Enter

// One typed character code, from a Char event of either window or a paste.
void keyboard_input(Machine& m, int32_t code);

// The program's read of device 01 or 020: delivers the next character or
// the waiting carriage return into A and returns true, or returns false
// with A unchanged when nothing is waiting. Device 01 echoes what it
// delivers on the printer.
bool keyboard_read(Machine& m, int32_t device);

// M CLR: empties the type-ahead line and drops any text still to be pasted;
// a waiting carriage return stays.
void keyboard_reset(Machine& m);

// Types `text` for the operator at the pace the program reads it: each
// character goes in only when everything typed before has been read, so the
// type-ahead rules lose nothing. A line end (LF, CR or CR LF) is Enter;
// characters the keyboard ignores are skipped. A paste while one is still
// being typed adds its text to the end.
void begin_paste(Machine& m, std::string_view text);

// Prints the character c AND 0177 on the teletype, after the printer delay.
void teletype_print(Machine& m, int32_t c);

// The DisplayWindow's handler: typed characters and pastes go to the
// keyboard, Close ends the program.
void handle_display_event(Machine& m, const WindowEvent& e);

}  // namespace h112
