#include "platform/qt/blank_width.h"

#include <algorithm>

namespace h112 {

namespace {

// The smallest b with count·b >= length.
constexpr int32_t covering(int32_t length, int32_t count) {
    return length <= 0 ? 1 : (length + count - 1) / count;
}

// The largest b with count·b < limit.
constexpr int32_t short_of(int32_t limit, int32_t count) {
    return (limit - 1) / count;
}

}  // namespace

BlankWidthRange blank_width_range(int32_t w3) {
    const int32_t lowest =
        std::max({covering(902 + w3 - 70, 250), covering(237 + w3, 67),
                  covering(687 + w3 - 407, 90), covering(w3, 10), covering(960, 300)});
    const int32_t highest = std::min(short_of(417, 67), short_of(860 - 407, 90));
    return {lowest, highest};
}

int32_t choose_blank_width(int32_t space_advance, int32_t lamp_advance) {
    const BlankWidthRange r = blank_width_range(lamp_advance);
    if (r.lowest > r.highest) return r.highest;
    return std::clamp(space_advance, r.lowest, r.highest);
}

}  // namespace h112
