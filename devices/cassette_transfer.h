// The panel's block transfers between memory and a tape: START with LOAD
// lit copies a tape into memory, START with STORE and LOAD lit copies a
// block of memory onto a tape.
//
// The tape's form, its header of four numbers and the words, and the start
// its header records are those of storage/tape_image.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cpu/machine_state.h"

namespace h112 {

struct Devices;
class WordFile;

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
