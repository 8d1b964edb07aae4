#include "panel/menus.h"

#include "cpu/run_control.h"
#include "panel/controls.h"
#include "panel/panel.h"
#include "panel/windows.h"

namespace h112 {

namespace {

// Lays the windows out anew: a further set opens at the new positions (the
// old set stays and keeps delivering its events), and the machine starts
// again from the memory image. A run in progress ends, since running drops.
void choose_screen_size(Panel& panel, ScreenSize size) {
    panel.layout = layout_preset(size);
    create_windows(panel);
    panel.host.initialise_machine();
}

}  // namespace

void handle_menu_event(Panel& panel, const WindowEvent& e) {
    if (e.kind == EventKind::Close) {
        panel.host.end_event_loop();
        return;
    }
    if (e.kind != EventKind::MenuPick) return;
    if (e.value == kMenuLarge) choose_screen_size(panel, ScreenSize::Large);
    if (e.value == kMenuSmall) choose_screen_size(panel, ScreenSize::Small);
    if (e.value >= kMenuSpeed0 && e.value <= kMenuSpeed6)
        choose_speed(panel.state, e.value - kMenuSpeed0);
    panel.platform.set_focus(panel.windows.panel);
}

// The backdrop only names the program; closing it ends the program.
void handle_backdrop_event(Panel& panel, const WindowEvent& e) {
    if (e.kind == EventKind::Close) panel.host.end_event_loop();
}

}  // namespace h112
