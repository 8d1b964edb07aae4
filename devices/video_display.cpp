#include "devices/video_display.h"

#include <string>

#include "devices/devices.h"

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

void display_write(Devices& d, int32_t c) {
    DisplayText& t = d.display;
    c &= 0177;
    if (c == kCarriageReturn) {
        append_to_line(current_line(t), kCarriageReturn);
        line_advance(t);
        return;
    }
    if (c != 0) {
        d.paper.draw_text(t.cursor_x, t.cursor_y, std::string(1, static_cast<char>(c)), kBlack);
    }
    append_to_line(current_line(t), c);
    t.cursor_x += kCellPixels;
    if (t.cursor_x >= kRowEnd) line_advance(t);  // no line end is kept for the wrap
}

void display_control(Devices& d, int32_t code) {
    DisplayText& t = d.display;
    switch (code) {
        case kDisplayClear: display_clear(d); break;
        case kDisplayHome:
            // The picture stays; later characters cover it from the top-left cell.
            t = DisplayText{};
            break;
        case kDisplayCursorRight:
            t.cursor_x += kCellPixels;
            append_to_line(current_line(t), ' ');
            if (t.cursor_x >= kRowEnd) {
                append_to_line(current_line(t), kCarriageReturn);
                line_advance(t);
            }
            break;
        default: break;
    }
}

void display_clear(Devices& d) {
    for (int32_t k = 0; k < kClearStrips; ++k)
        d.paper.draw_blanks(0, k * kCellPixels, kClearBlanks);
    d.display = DisplayText{};
}

}  // namespace h112
