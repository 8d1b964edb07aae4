// The yardstick of the run loop's speed: the instruction set as a plain
// interpreter would run it, the registers in local variables, each word
// fetched at P and executed through one switch on its opcode field (and,
// for the non-memory instructions, on the operate code), with the same
// addressing, bank, skip, shift, ISZ, JMS and HLT rules as the processor
// (cpu/instructions.h). It has no devices: an I/O word stops it.
#pragma once

#include <cstdint>

#include "cpu/machine_state.h"

namespace h112::bench {

enum class SwitchStop : uint8_t {
    Count,  // the instructions asked for were executed
    Halt,   // HLT was executed: running is 0
    Io,     // an I/O word was fetched and not executed: it is in W, P past it
};

struct SwitchRun {
    SwitchStop stop = SwitchStop::Count;
    int64_t executed = 0;  // instructions executed (an I/O word that stopped it not among them)
};

// Executes up to `count` instructions from P on the registers and memory
// of `s` (A, P, W, carry, upper_bank, running; not the lamp counter).
SwitchRun run_switch_interpreter(MachineState& s, int64_t count);

}  // namespace h112::bench
