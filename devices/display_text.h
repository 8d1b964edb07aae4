// The text model of the DisplayWindow, shared by the teletype printer and
// the video display: what each of the 20 screen lines holds, and the cursor.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace h112 {

inline constexpr int32_t kDisplayRows = 20;
inline constexpr int32_t kDisplayColumns = 64;
inline constexpr int32_t kCellPixels = 15;      // cell width and line pitch
inline constexpr int32_t kMaxLineLength = 254;  // characters kept per line
inline constexpr int32_t kBottomLineY = 285;    // top edge of line 19
// The TTY banner's line, just below the text: a cursor_y beyond it has left
// the page.
inline constexpr int32_t kBannerY = 299;
inline constexpr int32_t kCarriageReturn = 13;
// The teletype's scroll whitens each line with a strip of this many blanks,
// across the whole window.
inline constexpr int32_t kScrollBlanks = 300;

struct DisplayText {
    std::array<std::string, kDisplayRows> display_lines;
    int32_t cursor_x = 0;     // pixels, a multiple of 15 from 0 to 945
    int32_t cursor_y = 0;     // pixels, top edge of the current line, 0 to 285
    int32_t cursor_line = 0;  // the current line, 0 to 19
};

// Adds the character to a stored line. Code 0 adds nothing, and a line that
// already holds 254 characters stays as it is.
inline void append_to_line(std::string& line, int32_t c) {
    if (c == 0 || static_cast<int32_t>(line.size()) >= kMaxLineLength) return;
    line.push_back(static_cast<char>(c));
}

// A stored line as readable text: its carriage returns left out, other
// codes below a blank written as '^' and a letter (a line feed as ^J).
inline std::string readable_line(const std::string& line) {
    std::string out;
    for (char c : line) {
        if (c == kCarriageReturn) continue;
        if (c >= 0 && c < 32) {
            out += '^';
            out += static_cast<char>(c + 64);
        } else {
            out += c;
        }
    }
    return out;
}

inline std::string& current_line(DisplayText& d) {
    return d.display_lines[static_cast<size_t>(d.cursor_line)];
}

}  // namespace h112
