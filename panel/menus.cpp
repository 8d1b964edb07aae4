#include "panel/menus.h"

#include "app/lifecycle.h"
#include "app/machine.h"
#include "cpu/run_control.h"
#include "panel/controls.h"

namespace h112 {

namespace {

// Lays the windows out anew: a further set opens at the new positions (the
// old set stays and keeps delivering its events), and the machine starts
// again from the memory image. A run in progress ends, since running drops.
void choose_screen_size(Machine& m, ScreenSize size) {
    m.layout = layout_preset(size);
    create_windows(m);
    initialise_machine(m);
}

}  // namespace

void handle_menu_event(Machine& m, const WindowEvent& e) {
    if (e.kind == EventKind::Close) {
        m.event_loop_active = 0;
        return;
    }
    if (e.kind != EventKind::MenuPick) return;
    if (e.value == kMenuLarge) choose_screen_size(m, ScreenSize::Large);
    if (e.value == kMenuSmall) choose_screen_size(m, ScreenSize::Small);
    if (e.value >= kMenuSpeed0 && e.value <= kMenuSpeed6) choose_speed(m.state, e.value - kMenuSpeed0);
    m.platform.set_focus(m.windows.panel);
}

// The backdrop only names the program; closing it ends the program.
void handle_backdrop_event(Machine& m, const WindowEvent& e) {
    if (e.kind == EventKind::Close) m.event_loop_active = 0;
}

}  // namespace h112
