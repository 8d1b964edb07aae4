/*
 * Opens the emulator's windows, fills them with their menus, buttons and fields, and routes each
 * window's events to a handler. Every handler captures the one Panel by reference, so that Panel
 * has to outlive the windows opened here. The ids land in panel.windows, where a later set
 * overwrites the earlier one, while handlers of older windows go on working on the same shared
 * state. The BreakWindow is opened and closed apart from the other five.
 */
#include "panel/windows.h"

#include <memory>
#include <string>
#include <vector>

#include "cpu/run_control.h"
#include "devices/cassette.h"
#include "devices/keyboard.h"
#include "devices/paste.h"
#include "panel/break_window.h"
#include "panel/controls.h"
#include "panel/front_panel.h"
#include "panel/menus.h"
#include "panel/panel.h"
#include "panel/panel_geometry.h"

namespace h112 {

namespace {

std::vector<Menu> menu_bar() {
    Menu screen{"Screen Size", {{"1920 x 1080", kMenuLarge}, {"1280 x 720", kMenuSmall}}};
    Menu speed{"Speed", {}};
    // Ids count up from kMenuSpeed0 in the order of kSpeedPresets, and handle_menu_event subtracts
    // kMenuSpeed0 again: the third preset gets kMenuSpeed0 + 2 and reaches choose_speed as 2.
    // Presets numbered past kMenuSpeed6 would be ignored there.
    int32_t id = kMenuSpeed0;
    for (const SpeedPreset& preset : kSpeedPresets) speed.items.push_back({preset.label, id++});
    return {screen, speed};
}

// The CassetteWindow and the BreakWindow share this placement; only the id tells their fields
// apart.
ControlPlacement field(int32_t id) {
    return {"", id, kFieldX, kFieldY, kFieldWidth, kFieldHeight};
}

// The DisplayWindow's handler: typed characters and pastes go to the
// teletype's keyboard, Close ends the program.
void handle_display_event(Panel& panel, const WindowEvent& e) {
    switch (e.kind) {
        case EventKind::Close: panel.host.end_event_loop(); break;
        case EventKind::Char: key_typed(panel.devices, e.value); break;
        case EventKind::Paste: begin_paste(panel.devices, panel.platform.clipboard_text()); break;
        case EventKind::MenuPick:
        case EventKind::Control:
        case EventKind::KeyDown: break;
    }
}

// The CassetteWindow's handler: the field reports every change, and the
// cassette's name follows the field of the newest CassetteWindow.
void handle_cassette_event(Panel& panel, const WindowEvent& e) {
    switch (e.kind) {
        case EventKind::Close: panel.host.end_event_loop(); break;
        case EventKind::Control:
            if (e.value == kCassetteFieldId)
                take_cassette_name(panel.devices, panel.platform.field_text(panel.windows.cassette,
                                                                            kCassetteFieldId));
            break;
        case EventKind::MenuPick:
        case EventKind::Char:
        case EventKind::KeyDown:
        case EventKind::Paste: break;
    }
}

}  // namespace

void create_windows(Panel& panel) {
    Platform& p = panel.platform;
    Windows& w = panel.windows;
    // A reference into the panel, so the layout has to be chosen before the call, as
    // choose_screen_size does.
    const WindowLayout& at = panel.layout;
    // Handed over before any window of the set exists. For the mode lamps, 90 blanks from x 407
    // must pass 687 - 407 = 280 pixels and stay short of 860 - 407 = 453, so a blank 4 pixels
    // wide, reaching 360, fits.
    p.set_blank_runs(kBlankRunBounds);

    w.backdrop = p.open_window({kBackdropCaption, 0, 0, kBackdropWidth, kBackdropHeight},
                               [&panel](const WindowEvent& e) { handle_backdrop_event(panel, e); });

    w.menu = p.open_window({panel.menu_caption, at.menu.x, at.menu.y, kMenuWidth, kMenuHeight},
                           [&panel](const WindowEvent& e) { handle_menu_event(panel, e); });
    p.set_menu_bar(w.menu, menu_bar());

    w.display =
        p.open_window({kDisplayCaption, at.display.x, at.display.y, kDisplayWidth, kDisplayHeight},
                      [&panel](const WindowEvent& e) { handle_display_event(panel, e); });

    w.panel = p.open_window({kPanelCaption, at.panel.x, at.panel.y, kPanelWidth, kPanelHeight},
                            [&panel](const WindowEvent& e) { handle_panel_event(panel, e); });
    for (const OperatingButton& b : kOperatingButtons)
        p.add_button(w.panel, {b.label, b.id, b.x, kOperatingButtonY, kOperatingButtonWidth,
                               kOperatingButtonHeight});
    p.add_button(w.panel, {kBankBitButton.label, kBankBitButton.id, kBankBitButton.x, kBitButtonY,
                           kBitButtonSize, kBitButtonSize});
    for (const BitButton& b : kBitButtons)
        p.add_button(w.panel, {b.label, b.id, b.x, kBitButtonY, kBitButtonSize, kBitButtonSize});

    w.cassette = p.open_window(
        {kCassetteCaption, at.cassette.x, at.cassette.y, kCassetteWidth, kCassetteHeight},
        [&panel](const WindowEvent& e) { handle_cassette_event(panel, e); });
    p.add_field(w.cassette, field(kCassetteFieldId));
}

void open_break_window(Panel& panel) {
    const Position at = panel.layout.break_window;
    // Each BreakWindow's handler knows which window it serves: after a new
    // initialisation an old one may still be open beside the newest.
    auto self = std::make_shared<WindowId>(kNoWindow);
    *self = panel.platform.open_window(
        {kBreakCaption, at.x, at.y, kBreakWidth, kBreakHeight},
        [&panel, self](const WindowEvent& e) { handle_break_event(panel, *self, e); });
    panel.windows.break_window = *self;
    panel.platform.add_field(panel.windows.break_window, field(kBreakFieldId));
}

void close_break_window(Panel& panel) {
    if (panel.platform.is_open(panel.windows.break_window))
        panel.platform.close_window(panel.windows.break_window);
    // Reset even if the window was already gone, so no stale id is left behind.
    panel.windows.break_window = kNoWindow;
}

}  // namespace h112
