// The I/O group: the instruction words 04000 to 04377, which drive the
// teletype, the video display and the cassette unit and skip the next word
// when their device is ready.
//
// The words, their groups and device codes are those of cpu/io_words.h.
#pragma once

namespace h112 {

struct Devices;

// Executes the I/O instruction held in W; the fetch has already moved P
// past it.
void execute_io(Devices& d);

}  // namespace h112
