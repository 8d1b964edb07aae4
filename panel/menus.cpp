#include "panel/menus.h"

#include "app/machine.h"

namespace h112 {

void handle_menu_event(Machine& m, const WindowEvent& e) {
    if (e.kind == EventKind::Close) m.event_loop_active = 0;
}

// The backdrop only names the program; closing it ends the program.
void handle_backdrop_event(Machine& m, const WindowEvent& e) {
    if (e.kind == EventKind::Close) m.event_loop_active = 0;
}

}  // namespace h112
