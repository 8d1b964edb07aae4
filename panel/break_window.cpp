#include "panel/break_window.h"

#include <string>

#include "panel/controls.h"
#include "panel/panel.h"
#include "panel/windows.h"
#include "storage/decimal_number.h"

namespace h112 {

namespace {

constexpr size_t kFieldTextLimit = 254;

}  // namespace

int32_t break_address_from_text(std::string_view text) {
    text = text.substr(0, kFieldTextLimit);
    if (text.empty()) return kBreakFieldEmpty;

    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    DecimalNumber number;
    for (; at < text.size(); ++at) number.add(static_cast<unsigned char>(text[at]));
    const int32_t decimal = number.nearest();

    // The decimal digits, taken again as octal digits. Ten digits of at most
    // 9 each stay below 2^31, so the sum cannot overflow; a number that was
    // held at the edge of the 32-bit range gives an address far beyond
    // memory, which never stops a run.
    int64_t address = 0;
    for (char c : std::to_string(decimal)) address = address * 8 + (c == '-' ? 0 : c - '0');
    return static_cast<int32_t>(address);
}

void read_break_field(Panel& panel) {
    panel.state.break_address = break_address_from_text(
        panel.platform.field_text(panel.windows.break_window, kBreakFieldId));
}

void handle_break_event(Panel& panel, WindowId window, const WindowEvent& e) {
    switch (e.kind) {
        case EventKind::Close:
            // Closing the window discards the address; the program goes on.
            if (panel.platform.is_open(window)) panel.platform.close_window(window);
            if (window == panel.windows.break_window) panel.windows.break_window = kNoWindow;
            panel.state.break_address = kBreakWindowClosed;
            break;
        case EventKind::Control:
            if (e.value == kBreakFieldId && panel.platform.is_open(panel.windows.break_window))
                read_break_field(panel);
            break;
        default: break;
    }
}

}  // namespace h112
