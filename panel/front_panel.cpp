#include "panel/front_panel.h"

#include "app/machine.h"

namespace h112 {

void handle_panel_event(Machine& m, const WindowEvent& e) {
    switch (e.kind) {
        case EventKind::Close:
            // Ends the program when the event loop next looks; a run goes on.
            m.event_loop_active = 0;
            break;
        default:
            break;
    }
}

}  // namespace h112
