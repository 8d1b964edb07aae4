// The teletype printer, whose paper is the DisplayWindow, and the
// DisplayWindow's handler.

#include "devices/teletype.h"

#include "app/machine.h"
#include "cpu/run_control.h"
#include "panel/lamps.h"

namespace h112 {

namespace {

constexpr const char* kBanner = "*** TTY MODE ***";
constexpr int32_t kBannerX = 400;
constexpr int32_t kScrollBlanks = 300;  // one strip across the window

void draw_line(Machine& m, int32_t line, int32_t y) {
    m.platform.draw_text(m.windows.display, 0, y,
                         m.display.display_lines[static_cast<size_t>(line)], kBlack);
}

// A carriage return below the last line moves every line up one: each strip
// is whitened and redrawn from the line below it, and the bottom line starts
// empty.
void scroll_up(Machine& m) {
    DisplayText& d = m.display;
    d.cursor_y = 0;
    for (int32_t k = 0; k < kDisplayRows - 1; ++k) {
        draw_blanks(m, m.windows.display, 0, d.cursor_y, kScrollBlanks);
        d.display_lines[static_cast<size_t>(k)] = d.display_lines[static_cast<size_t>(k + 1)];
        draw_line(m, k, d.cursor_y);
        d.cursor_y += kCellPixels;
    }
    d.cursor_y = kBottomLineY;
    draw_blanks(m, m.windows.display, 0, kBottomLineY, kScrollBlanks);
    d.cursor_line = kDisplayRows - 1;
    current_line(d).clear();
}

void carriage_return(Machine& m) {
    DisplayText& d = m.display;
    d.cursor_y += kCellPixels;
    d.cursor_x = 0;
    if (d.cursor_y > kBannerY) {
        scroll_up(m);  // the line end is not kept when the page scrolls
        return;
    }
    append_to_line(current_line(d), kCarriageReturn);
    d.cursor_line += 1;
    current_line(d).clear();
}

}  // namespace

void teletype_print(Machine& m, int32_t c) {
    printer_delay(m);
    // What the delay's events did to the text model counts from here on.
    DisplayText& d = m.display;
    if (d.cursor_x == 0) {
        m.platform.draw_text(m.windows.display, kBannerX, kBannerY, kBanner, kBlue);
    }
    c &= 0177;
    if (m.printer_output) m.printer_output(c);
    if (c == kCarriageReturn) {
        carriage_return(m);
        return;
    }
    // Any other code, line feed included, is kept in the line, and the whole
    // line is drawn again from its left edge in the font's own spacing.
    append_to_line(current_line(d), c);
    draw_line(m, d.cursor_line, d.cursor_y);
}

void handle_display_event(Machine& m, const WindowEvent& e) {
    switch (e.kind) {
        case EventKind::Close: m.event_loop_active = 0; break;
        case EventKind::Char: keyboard_input(m, e.value); break;
        case EventKind::Paste: begin_paste(m, m.platform.clipboard_text()); break;
        case EventKind::MenuPick:
        case EventKind::Control:
        case EventKind::KeyDown: break;
    }
}

}  // namespace h112
