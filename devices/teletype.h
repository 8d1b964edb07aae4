// The teletype: its keyboard, read by the program through devices 01 and
// 020, and its printer, whose paper is the DisplayWindow.
#pragma once

#include "platform/platform.h"

namespace h112 {

struct Machine;

// The DisplayWindow's handler: typed characters go to the keyboard.
void handle_display_event(Machine& m, const WindowEvent& e);

}  // namespace h112
