// The PanelWindow's handler: the front panel's 23 buttons, and the keys
// typed while the panel has the focus.
#pragma once

#include "platform/platform.h"

namespace h112 {

struct Machine;

void handle_panel_event(Machine& m, const WindowEvent& e);

}  // namespace h112
