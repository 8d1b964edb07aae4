// Where a window stands on a screen smaller than the layout it belongs to:
// the layout's position wherever the window fits, otherwise just inside the
// screen's available area (the part not taken by panels and docks).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace h112 {

struct ScreenArea {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

namespace detail {

// One axis: `position` as asked while [position, position + size) lies in
// [start, start + length); else moved in by as little as it takes. A window
// larger than the area starts at the area's start.
inline int32_t fit_axis(int32_t position, int32_t size, int32_t start, int32_t length) {
    const int64_t end = int64_t{start} + length;
    int64_t p = position;
    if (p + size > end) p = end - size;
    if (p < start) p = start;
    return static_cast<int32_t>(p);
}

}  // namespace detail

// The outer frame moved inside `area` where it would reach past it; its
// size never changes.
inline WindowFrame fit_on_screen(WindowFrame frame, const ScreenArea& area) {
    frame.x = detail::fit_axis(frame.x, frame.width, area.x, area.width);
    frame.y = detail::fit_axis(frame.y, frame.height, area.y, area.height);
    return frame;
}

}  // namespace h112
