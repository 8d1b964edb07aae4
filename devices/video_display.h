// The video display: a screen of 64 columns by 20 rows of 15-pixel cells in
// the DisplayWindow, shared with the teletype's paper. Each character is
// drawn alone in the cell under the cursor, which then moves one cell right,
// to the next row after column 63. On the last row the cursor stays there:
// the screen never scrolls, and the row is written over cell by cell.
#pragma once

#include <cstdint>

#include "cpu/io_words.h"

namespace h112 {

struct Devices;

// The display's control codes (control group, bit 020) are those of
// cpu/io_words.h.

// Writes the character c AND 0177 at the cursor. A carriage return ends
// the row; code 0 draws nothing but still moves the cursor; the other codes
// below 32 are drawn as characters.
void display_write(Devices& d, int32_t c);

// Acts on the codes 020, 021 and 022; any other code does nothing.
void display_control(Devices& d, int32_t code);

// Whitens the whole text area and the banner below it, forgets the text
// and homes the cursor.
void display_clear(Devices& d);

}  // namespace h112
