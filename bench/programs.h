// Programs for the benchmarks, loaded at 0200, each an endless loop.
#pragma once

#include "cpu/machine_state.h"

namespace h112::bench {

// ISZ 0210; JMP 0200; JMP 0200: two instructions a turn, one skip in 4096.
void load_isz_jmp(MachineState& s);

// A mix of memory-reference, shift, skip and subroutine instructions.
void load_instruction_mix(MachineState& s);

}  // namespace h112::bench
