// The handlers of the MenuWindow (Screen Size and Speed) and of the
// BackdropWindow.
#pragma once

#include "platform/platform.h"

namespace h112 {

struct Machine;

void handle_menu_event(Machine& m, const WindowEvent& e);
void handle_backdrop_event(Machine& m, const WindowEvent& e);

}  // namespace h112
