// The handlers of the MenuWindow (Screen Size and Speed) and of the
// BackdropWindow.
#pragma once

#include "platform/platform.h"

namespace h112 {

struct Panel;

void handle_menu_event(Panel& panel, const WindowEvent& e);
void handle_backdrop_event(Panel& panel, const WindowEvent& e);

}  // namespace h112
