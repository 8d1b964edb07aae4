#include "devices/video_display.h"

#include <string>

#include "app/machine.h"
#include "panel/lamps.h"

namespace h112 {

namespace {

constexpr int32_t kRowEnd = kDisplayColumns * kCellPixels;  // 960: past column 63
constexpr int32_t kClearStrips = kDisplayRows + 1;          // the 20 rows and the banner
constexpr int32_t kClearBlanks = 800;

// To column 0 of the next row; from the last row the cursor returns to the
// start of that row, whose text is forgotten. Nothing is drawn.
void line_advance(DisplayText& d) {
    d.cursor_x = 0;
    d.cursor_y += kCellPixels;
    d.cursor_line += 1;
    if (d.cursor_y > kBannerY) {
        d.cursor_y = kBottomLineY;
        d.cursor_line = kDisplayRows - 1;
        current_line(d).clear();
    }
}

}  // namespace

void display_write(Machine& m, int32_t c) {
    DisplayText& d = m.display;
    c &= 0177;
    if (c == kCarriageReturn) {
        append_to_line(current_line(d), kCarriageReturn);
        line_advance(d);
        return;
    }
    if (c != 0) {
        m.platform.draw_text(m.windows.display, d.cursor_x, d.cursor_y,
                             std::string(1, static_cast<char>(c)), kBlack);
    }
    append_to_line(current_line(d), c);
    d.cursor_x += kCellPixels;
    if (d.cursor_x >= kRowEnd) line_advance(d);  // no line end is kept for the wrap
}

void display_control(Machine& m, int32_t code) {
    DisplayText& d = m.display;
    switch (code) {
        case kDisplayClear: display_clear(m); break;
        case kDisplayHome:
            // The picture stays; later characters cover it from the top-left cell.
            d = DisplayText{};
            break;
        case kDisplayCursorRight:
            d.cursor_x += kCellPixels;
            append_to_line(current_line(d), ' ');
            if (d.cursor_x >= kRowEnd) {
                append_to_line(current_line(d), kCarriageReturn);
                line_advance(d);
            }
            break;
        default: break;
    }
}

void display_clear(Machine& m) {
    for (int32_t k = 0; k < kClearStrips; ++k)
        draw_blanks(m, m.windows.display, 0, k * kCellPixels, kClearBlanks);
    m.display = DisplayText{};
}

}  // namespace h112
