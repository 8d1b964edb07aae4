// The teletype's printer, whose paper is the DisplayWindow (its keyboard is
// in keyboard.h). Every character waits the printer delay first, then draws
// the blue banner "*** TTY MODE ***" below the text while the cursor stands
// at the left edge, and redraws the current line from its left edge with
// the character added. A carriage return moves to the next line, and at the
// bottom scrolls the page up one line.
#pragma once

#include <cstdint>

namespace h112 {

struct Devices;

// Prints the character c AND 0177 on the teletype, after the printer delay.
void teletype_print(Devices& d, int32_t c);

}  // namespace h112
