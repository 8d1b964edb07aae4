// The width of one blank of the machine's erasing runs.
//
// The machine erases with runs of blanks of fixed counts from fixed starts,
// and says how far each must reach and may (BlankRunBounds): past the end
// of a lamp, "###", drawn at a given distance from the run's start, over a
// given length, and short of a neighbouring group. How far a run reaches is
// its count times the width of a blank b, so b is chosen from the font:
//
//   count·b >= covers_lamp_at + w3    past the lamp
//   count·b >= covers                 over the length
//   count·b <  short_of               short of the neighbour
//
// where w3 is the advance of "###". The blank is the font's own space when
// that fits, otherwise the nearest width that does. When no width meets all
// bounds (a font whose "###" is too wide), the widest that keeps every run
// short of its neighbour is taken: no run reaches into another group, and a
// run that is too short leaves the right end of its lamp standing.
#pragma once

#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace h112 {

struct BlankWidthRange {
    int32_t lowest = 1;   // the narrowest blank whose runs reach far enough
    int32_t highest = 1;  // the widest blank whose runs stay short of their neighbours
};

BlankWidthRange blank_width_range(int32_t lamp_advance, std::span<const BlankRunBounds> runs);

int32_t choose_blank_width(int32_t space_advance, int32_t lamp_advance,
                           std::span<const BlankRunBounds> runs);

}  // namespace h112
