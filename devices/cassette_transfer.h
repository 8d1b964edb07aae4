// The panel's block transfers between memory and a tape: START with LOAD
// lit copies a tape into memory, START with STORE and LOAD lit copies a
// block of memory onto a tape.
//
// A tape the panel writes starts with four numbers: 1 when the block lies in
// the upper bank (else 0), the start address within its bank, the number of
// words, and the start address once more; the words follow.
#pragma once

namespace h112 {

struct Machine;

// Loads the tape at the address it records (or at P, when P lies in the
// upper bank), sets P to the start and A to 0, ends the mode and plays
// "loaded.wav" when the tape could be opened. A block that would pass the
// end of memory stops at its last word.
void cassette_load(Machine& m);

// Saves A words (0 meaning 4096) from P onto the tape, crash-safe: the tape
// is written beside the old one and replaces it only when complete. A block
// that would pass the end of memory stops at its last word, and the header
// says how many words were written (a negative A writes none, and the header
// keeps A). Then A is 0, the mode ends and "saved.wav" plays. A tape that
// cannot be written after a few tries is reported to the operator, who may
// try again; giving up leaves memory, A, P and the mode as they were before
// START (a program's tape is closed all the same, as by every transfer).
void cassette_save(Machine& m);

}  // namespace h112
