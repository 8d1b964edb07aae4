// The lamp-refresh throttle. The lamps follow the registers after every
// instruction while the machine is stopped, but a running machine redraws
// them only every lamp_refresh_interval instructions, counted in
// instruction_counter.
#pragma once

#include "cpu/machine_state.h"

namespace h112 {

// Whether a lamp refresh asked for now goes through; when it does, the
// count starts again from 0.
inline bool lamp_refresh_due(MachineState& s) {
    if (s.running == 1 && s.instruction_counter < s.lamp_refresh_interval) return false;
    s.instruction_counter = 0;
    return true;
}

}  // namespace h112
