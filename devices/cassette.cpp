#include "devices/cassette.h"

#include "app/machine.h"

namespace h112 {

void handle_cassette_event(Machine& m, const WindowEvent& e) {
    if (e.kind == EventKind::Close) m.event_loop_active = 0;
}

}  // namespace h112
