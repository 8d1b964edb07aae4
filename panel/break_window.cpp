#include "panel/break_window.h"

#include "app/machine.h"

namespace h112 {

void handle_break_event(Machine& m, const WindowEvent& e) {
    if (e.kind == EventKind::Close) {
        // Closing the window discards the address; the program goes on.
        close_break_window(m);
        m.state.break_address = -2;
    }
}

}  // namespace h112
