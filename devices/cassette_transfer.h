// The panel's block transfers between memory and a tape: START with LOAD
// lit copies a tape into memory, START with STORE and LOAD lit copies a
// block of memory onto a tape.
//
// A tape the panel writes starts with four numbers: 1 when the block lies in
// the upper bank (else 0), the start address within its bank, the number of
// words, and the start address once more; the words follow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cpu/machine_state.h"

namespace h112 {

struct Devices;
class WordFile;

// The four numbers a tape starts with, as read (missing numbers are 0).
struct TapeHeader {
    int32_t upper_half = 0;    // 1 when the block lies in the upper bank
    int32_t start_offset = 0;  // the start within its bank
    int32_t count = 0;         // the number of words
    int32_t start_again = 0;   // the start once more
    int32_t numbers = 0;       // how many of the four the tape held
};

// Reads the header of the tape open in `tape`.
TapeHeader read_tape_header(WordFile& tape);

// The address a tape's header records: 4096 when its first number is
// exactly 1 (else 0) plus its second number. A tape the panel saved always
// records a start within its bank; a tape a program wrote may record any
// address from 0 to 8191 (0 4200 … starts at 4200, in the upper bank), and
// is loaded there. Only a start that lies outside memory (past 8191, or
// below 0) is brought into it: the offset modulo 4096 within the recorded
// bank (1 5000 starts at 4096 + 904, 0 -5 at 4091).
int32_t recorded_start(int32_t upper_half, int32_t start_offset);

// Loads the tape at the address it records (or at P, when P lies in the
// upper bank), sets P to the start and A to 0, and plays "loaded.wav" when
// the tape could be opened. A block that would pass the end of memory stops
// at its last word. A load always ends: the panel then leaves its mode.
void cassette_load(Devices& d);

// Where a tape's block went.
struct TapeBlock {
    int32_t start = 0;
    int32_t count = 0;
};

// Loads the tape `name` through `file` into `memory` at the address its
// header records, as LOAD does, for a tool that must not guess: a tape that
// cannot be opened, or holds fewer than four header numbers, a first number
// other than 0 or 1, a second start unlike the first, a start outside
// memory, a count below 1, a block past the end of memory or fewer words
// than its count, is refused with `error` "NAME: reason" and `memory` left
// as it was. Numbers after the block are passed over, as LOAD does.
std::optional<TapeBlock> load_whole_tape(WordFile& file, const std::string& name, Memory& memory,
                                         std::string& error);

// Saves A words (0 meaning 4096) from P onto the tape, crash-safe: the tape
// is written beside the old one and replaces it only when complete. A block
// that would pass the end of memory stops at its last word, and the header
// says how many words were written (a negative A writes none, and the header
// keeps A). Then A is 0 and "saved.wav" plays; returns true, and the panel
// leaves its mode. A tape that cannot be written after a few tries is
// reported to the operator, who may try again; giving up returns false with
// memory, A and P as they were before START (a program's tape is closed all
// the same, as by every transfer), and the panel stays set for the save.
bool cassette_save(Devices& d);

}  // namespace h112
