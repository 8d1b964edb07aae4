#include "panel/windows.h"

#include <memory>
#include <string>
#include <vector>

#include "app/machine.h"
#include "cpu/run_control.h"
#include "devices/cassette.h"
#include "devices/teletype.h"
#include "panel/break_window.h"
#include "panel/controls.h"
#include "panel/front_panel.h"
#include "panel/menus.h"

namespace h112 {

namespace {

std::vector<Menu> menu_bar() {
    Menu screen{"Screen Size", {{"1920 x 1080", kMenuLarge}, {"1280 x 720", kMenuSmall}}};
    Menu speed{"Speed", {}};
    for (int32_t i = 0; i < static_cast<int32_t>(kSpeedPresets.size()); ++i)
        speed.items.push_back({kSpeedPresets[i].label, kMenuSpeed0 + i});
    return {screen, speed};
}

ControlSpec field(int32_t id) { return {"", id, kFieldX, kFieldY, kFieldWidth, kFieldHeight}; }

}  // namespace

void create_windows(Machine& m) {
    Platform& p = m.platform;
    Windows& w = m.windows;
    const WindowLayout& at = m.layout;

    w.backdrop = p.open_window({kBackdropCaption, 0, 0, kBackdropWidth, kBackdropHeight},
                               [&m](const WindowEvent& e) { handle_backdrop_event(m, e); });

    w.menu = p.open_window({m.menu_caption, at.menu.x, at.menu.y, kMenuWidth, kMenuHeight},
                           [&m](const WindowEvent& e) { handle_menu_event(m, e); });
    p.set_menu_bar(w.menu, menu_bar());

    w.display = p.open_window(
        {kDisplayCaption, at.display.x, at.display.y, kDisplayWidth, kDisplayHeight},
        [&m](const WindowEvent& e) { handle_display_event(m, e); });

    w.panel = p.open_window({kPanelCaption, at.panel.x, at.panel.y, kPanelWidth, kPanelHeight},
                            [&m](const WindowEvent& e) { handle_panel_event(m, e); });
    for (const OperatingButton& b : kOperatingButtons)
        p.add_button(w.panel, {b.label, b.id, b.x, kOperatingButtonY, kOperatingButtonWidth,
                               kOperatingButtonHeight});
    p.add_button(w.panel, {kBankBitButton.label, kBankBitButton.id, kBankBitButton.x, kBitButtonY,
                           kBitButtonSize, kBitButtonSize});
    for (const BitButton& b : kBitButtons)
        p.add_button(w.panel, {b.label, b.id, b.x, kBitButtonY, kBitButtonSize, kBitButtonSize});

    w.cassette = p.open_window(
        {kCassetteCaption, at.cassette.x, at.cassette.y, kCassetteWidth, kCassetteHeight},
        [&m](const WindowEvent& e) { handle_cassette_event(m, e); });
    p.add_field(w.cassette, field(kCassetteFieldId));
}

void open_break_window(Machine& m) {
    const Position at = m.layout.break_window;
    // Each BreakWindow's handler knows which window it serves: after a new
    // initialisation an old one may still be open beside the newest.
    auto self = std::make_shared<WindowId>(kNoWindow);
    *self = m.platform.open_window({kBreakCaption, at.x, at.y, kBreakWidth, kBreakHeight},
                                   [&m, self](const WindowEvent& e) { handle_break_event(m, *self, e); });
    m.windows.break_window = *self;
    m.platform.add_field(m.windows.break_window, field(kBreakFieldId));
}

void close_break_window(Machine& m) {
    if (m.platform.is_open(m.windows.break_window)) m.platform.close_window(m.windows.break_window);
    m.windows.break_window = kNoWindow;
}

}  // namespace h112
