// The PanelWindow's handler: the front panel's 23 buttons, and the keys
// typed while the panel has the focus.
#pragma once

#include "platform/platform.h"

namespace h112 {

struct Panel;

void handle_panel_event(Panel& panel, const WindowEvent& e);

}  // namespace h112
