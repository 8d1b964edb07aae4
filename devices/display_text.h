// The text model of the DisplayWindow, shared by the teletype printer and
// the video display: what each of the 20 screen lines holds, and the cursor.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace h112 {

inline constexpr int32_t kDisplayRows = 20;
inline constexpr int32_t kDisplayColumns = 64;
inline constexpr int32_t kCellPixels = 15;       // cell width and line pitch
inline constexpr int32_t kMaxLineLength = 254;   // characters kept per line

struct DisplayText {
    std::array<std::string, kDisplayRows> display_lines;
    int32_t cursor_x = 0;     // pixels, a multiple of 15 from 0 to 945
    int32_t cursor_y = 0;     // pixels, top edge of the current line, 0 to 285
    int32_t cursor_line = 0;  // the current line, 0 to 19
};

}  // namespace h112
