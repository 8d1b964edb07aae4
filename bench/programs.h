// Programs for the benchmarks, loaded at 0200, each an endless loop but
// the last. The last three are also in programs/ as memory images, for the
// benchmarks of the whole program.
#pragma once

#include "app/machine.h"
#include "cpu/machine_state.h"

namespace h112::bench {

using Loader = void (*)(MachineState&);

// The machine with its windows open, the program loaded (none for a null
// loader) and the speed chosen.
void prepare(Machine& m, Loader load, int32_t speed);

// ISZ 0210; JMP 0200; JMP 0200: two instructions a turn, one skip in 4096.
void load_isz_jmp(MachineState& s);

// A mix of memory-reference, shift, skip and subroutine instructions.
void load_instruction_mix(MachineState& s);

// The same mix moved whole into the upper bank, at 010200, with the bank
// flag clear until the first fetch there sets it.
void load_instruction_mix_upper(MachineState& s);

// A loop that rewrites its next instruction every turn: LDA k, the word k
// of page zero moving on by one each turn (0 to 0177 and round again), its
// words summed.
void load_rewriting_loop(MachineState& s);

// programs/key_wait.112: a read of the teletype keyboard (device 01, which
// echoes) and a jump back to it; after a key, a jump back to the read.
void load_key_wait(MachineState& s);

// A read of the keyboard without echo (device 020), a jump back to it, and
// HLT once a key came: each run ends as soon as the read delivers.
void load_read_then_halt(MachineState& s);

// programs/print_lines.112: lines of 63 letters A and a carriage return,
// printed on the teletype for ever.
void load_print_lines(MachineState& s);

// programs/print_codes.112: 3125 lines of 63 characters, every code from
// the blank to the tilde in turn, and a carriage return each (200,000
// characters), then HLT.
void load_print_codes(MachineState& s);

}  // namespace h112::bench
