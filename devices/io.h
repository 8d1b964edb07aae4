// The I/O group: the instruction words 04000 to 04377, which drive the
// teletype, the video display and the cassette unit and skip the next word
// when their device is ready.
//
// A word holds a group (0300) and a device code (077):
//   input   04000-04077  01 teletype keyboard, 020 plain keyboard, 010 tape
//                        read; skips when something was delivered
//   sense   04100-04177  with the bit 010: 010 tests the mark, 011 tests for
//                        the tape, each skipping when it finds it; skips otherwise
//   output  04200-04277  02 teletype print, bit 010 tape write, bit 020 display
//                        write, in that order; always skips
//   control 04300-04377  bit 010: 010 open for writing, 011 for reading, 012
//                        close; bit 020: display control; never skips
// Every other word of a group does nothing and follows its group's skip.
#pragma once

namespace h112 {

struct Devices;

// Executes the I/O instruction held in W; the fetch has already moved P
// past it.
void execute_io(Devices& d);

}  // namespace h112
