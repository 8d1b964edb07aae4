/*
 * Each run's bounds become limits on one shared blank width; the tightest of them form a range,
 * into which the font's own space is then fitted.
 */
#include "platform/qt/blank_width.h"

#include <algorithm>
#include <limits>

namespace h112 {

namespace {

// The smallest b with count·b >= length.
constexpr int32_t covering(int32_t length, int32_t count) {
    // Rounds up: length 50 with 8 blanks gives 57 / 8 = 7, since 6 would reach only 48.
    return length <= 0 ? 1 : (length + count - 1) / count;
}

// The largest b with count·b < limit.
constexpr int32_t short_of(int32_t limit, int32_t count) {
    // The bound is strict: limit 56 with 8 blanks gives 55 / 8 = 6, as 7 would land on 56.
    return (limit - 1) / count;
}

}  // namespace

BlankWidthRange blank_width_range(int32_t w3, std::span<const BlankRunBounds> runs) {
    int32_t lowest = 1;
    int32_t highest = std::numeric_limits<int32_t>::max();
    for (const BlankRunBounds& r : runs) {
        // A count of zero would divide by zero below.
        if (r.count <= 0) continue;
        if (r.covers_lamp_at != kNoLamp)
            lowest = std::max(lowest, covering(r.covers_lamp_at + w3, r.count));
        lowest = std::max(lowest, covering(r.covers, r.count));
        if (r.short_of > 0) highest = std::min(highest, short_of(r.short_of, r.count));
    }
    return {lowest, highest};
}

int32_t choose_blank_width(int32_t space_advance, int32_t lamp_advance,
                           std::span<const BlankRunBounds> runs) {
    const BlankWidthRange r = blank_width_range(lamp_advance, runs);
    // Must come before std::clamp, whose behaviour is undefined when the low bound exceeds the
    // high one.
    if (r.lowest > r.highest) return r.highest;
    return std::clamp(space_advance, r.lowest, r.highest);
}

}  // namespace h112
