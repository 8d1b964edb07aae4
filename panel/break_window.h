// The BreakWindow: a field in which the operator types, in octal, the
// address at which a run is to stop.
#pragma once

#include "platform/platform.h"

namespace h112 {

struct Machine;

void handle_break_event(Machine& m, const WindowEvent& e);

}  // namespace h112
