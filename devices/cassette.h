// The cassette tape unit: the tape's name from the CassetteWindow, the
// program's word-by-word tape operations, and the panel's block transfers.
//
// A tape is a word file in the working directory named after the cassette
// with ".112" added. The unit works through the machine's one open-file
// slot, so at most one tape is open at a time.
#pragma once

#include <cstdint>
#include <string_view>

#include "cpu/io_words.h"

namespace h112 {

struct Devices;

// The cassette's codes in the I/O group (bit 010 of the device code) are
// those of cpu/io_words.h.

// Takes the cassette's name from the text of the CassetteWindow's field,
// which reports every change, cut to 254 characters.
// A leading "." is dropped and marks the tape; any other name leaves it
// unmarked.
void take_cassette_name(Devices& d, std::string_view field_text);

// Reads the next number of the open tape into A; false at the end of the
// tape (A is then 0) or with no tape open (A is left alone).
bool cassette_read(Devices& d);

// Writes A onto a tape opened for writing; otherwise nothing is written.
void cassette_write(Devices& d);

// Control code 010 opens the tape for writing (created or emptied), 011
// opens it for reading from its first number, 012 closes it; the other
// codes do nothing. A failing open leaves the slot as it was.
void cassette_control(Devices& d, int32_t code);

// Takes what the file slot holds into the cassette unit's record of it
// (tape_mode, tape_file, tape_words): after every tape operation, and
// after anything else that used the slot.
void note_tape_slot(Devices& d);

// The test of the mark: true when the name was taken with a leading ".".
bool cassette_marked(const Devices& d);

// The test for the tape: whether the tape can be opened for reading. When
// it can, it is closed again at once, and the slot is empty afterwards,
// whatever it held before.
bool cassette_present(Devices& d);

}  // namespace h112
