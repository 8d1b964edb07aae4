// The panel's block transfers between memory and a tape: START with LOAD
// lit copies a tape into memory, START with STORE and LOAD lit copies a
// block of memory onto a tape.
//
// A tape the panel writes starts with four numbers: 1 when the block lies in
// the upper bank (else 0), the start address within its bank, the number of
// words, and the start address once more; the words follow.
#pragma once

#include <cstdint>

namespace h112 {

struct Devices;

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
