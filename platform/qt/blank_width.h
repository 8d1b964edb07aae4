// The width of one blank of the panel's erasing runs.
//
// The panel erases each of its four lamp groups with a fixed run of blanks
// from a fixed start: the lamp row 250 blanks from x 70, the selection lamps
// 67 from x 0, the mode lamps 90 from x 407, each half of the run lamp 10
// from x 860; the teletype scroll blanks a line of the display with 300.
// How far a run reaches is its count times the width of a blank, so the
// width must be chosen from the font in which a lamp, "###", is drawn:
//
//   lamp row    250·b >= 902 + w3 - 70    past the last bit lamp at 902
//   selection    67·b >= 237 + w3         past the REG W lamp at 237
//                67·b <  417              short of the RN/STP lamp at 417
//   mode lamps   90·b >= 687 + w3 - 407   past the LOAD lamp at 687
//                90·b <  860 - 407        short of the run lamp at 860
//   run lamp     10·b >= w3               over its "###"
//   display     300·b >= 960              across the DisplayWindow
//
// where w3 is the advance of "###". The blank is the font's own space when
// that fits, otherwise the nearest width that does. The upper bounds do not
// depend on the font (b <= 5), the lower ones grow with w3; a font so large
// that "###" is wider than 50 pixels cannot meet them all, and then the
// blank is 5: no run ever reaches into a neighbouring group, and a run that
// is too short leaves the right end of its lamp standing.
#pragma once

#include <cstdint>

namespace h112 {

struct BlankWidthRange {
    int32_t lowest = 1;   // the narrowest blank whose runs cover their lamps
    int32_t highest = 1;  // the widest blank whose runs stay in their groups
};

BlankWidthRange blank_width_range(int32_t lamp_advance);

int32_t choose_blank_width(int32_t space_advance, int32_t lamp_advance);

}  // namespace h112
