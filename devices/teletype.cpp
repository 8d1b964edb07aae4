// The teletype printer, whose paper is the DisplayWindow.

#include "devices/teletype.h"

#include "cpu/run_control.h"
#include "devices/devices.h"

namespace h112 {

namespace {

constexpr const char* kBanner = "*** TTY MODE ***";
constexpr int32_t kBannerX = 400;

void draw_line(Devices& d, int32_t line, int32_t y) {
    d.paper.draw_text(0, y, d.display.display_lines[static_cast<size_t>(line)], kBlack);
}

// A carriage return below the last line moves every line up one: each strip
// is whitened and redrawn from the line below it, and the bottom line starts
// empty.
void scroll_up(Devices& d) {
    DisplayText& t = d.display;
    t.cursor_y = 0;
    for (int32_t k = 0; k < kDisplayRows - 1; ++k) {
        d.paper.draw_blanks(0, t.cursor_y, kScrollBlanks);
        t.display_lines[static_cast<size_t>(k)] = t.display_lines[static_cast<size_t>(k + 1)];
        draw_line(d, k, t.cursor_y);
        t.cursor_y += kCellPixels;
    }
    t.cursor_y = kBottomLineY;
    d.paper.draw_blanks(0, kBottomLineY, kScrollBlanks);
    t.cursor_line = kDisplayRows - 1;
    current_line(t).clear();
}

void carriage_return(Devices& d) {
    DisplayText& t = d.display;
    t.cursor_y += kCellPixels;
    t.cursor_x = 0;
    if (t.cursor_y > kBannerY) {
        scroll_up(d);  // the line end is not kept when the page scrolls
        return;
    }
    append_to_line(current_line(t), kCarriageReturn);
    t.cursor_line += 1;
    current_line(t).clear();
}

}  // namespace

void teletype_print(Devices& d, int32_t c) {
    const bool replaying = d.replaying();
    if (replaying) {
        // The same passes and pumps, on a clock that never waits.
        InstantDelayClock clock;
        printer_delay(d.state, d.processor, clock);
    } else {
        printer_delay(d.state, d.processor);
    }
    // What the delay's events did to the text model counts from here on.
    DisplayText& t = d.display;
    if (t.cursor_x == 0) {
        d.paper.draw_text(kBannerX, kBannerY, kBanner, kBlue);
    }
    c &= 0177;
    if (d.printer_output && !replaying) d.printer_output(c);
    if (c == kCarriageReturn) {
        carriage_return(d);
        return;
    }
    // Any other code, line feed included, is kept in the line, and the whole
    // line is drawn again from its left edge in the font's own spacing.
    append_to_line(current_line(t), c);
    draw_line(d, t.cursor_line, t.cursor_y);
}

}  // namespace h112
