// The run loop's quiet stretch on predecoded memory (cpu/predecoded.h):
// the same instructions, registers, memory and instruction count as the
// stretch of cpu/instructions.h's fetch and execute, faster.
#pragma once

#include <cstdint>

#include "cpu/machine_state.h"
#include "cpu/predecoded.h"

namespace h112 {

// The handlers an entry can name, in the order of DecodedOp. X(name)
// for each, for the tables of the two dispatch forms.
#define H112_DECODED_OPS(X)                                                                  \
    X(kOpDecode) /* not decoded yet (a fresh entry) */                                       \
    X(kOpExact)  /* through the processor's exact code, one instruction */                   \
    X(kOpIo)     /* an I/O instruction: the stretch ends before it */                        \
    X(kOpTrap)   /* the break address: the stretch ends when P arrives here */               \
    X(kOpHalt)                                                                               \
    X(kOpNop)                                                                                \
    X(kOpCma)                                                                                \
    X(kOpNeg)                                                                                \
    X(kOpCla)                                                                                \
    X(kOpShr) /* the shift group: the count in `count`, the bits it shifts out in address */ \
    X(kOpAsr)                                                                                \
    X(kOpRor)                                                                                \
    X(kOpMask)                                                                               \
    X(kOpSkmi)                                                                               \
    X(kOpSkze)                                                                               \
    X(kOpSkle)                                                                               \
    X(kOpSkcs)                                                                               \
    X(kOpSkip)                                                                               \
    X(kOpSkpl)                                                                               \
    X(kOpSknz)                                                                               \
    X(kOpSkgt)                                                                               \
    X(kOpSkcc)                                                                               \
    X(kOpLda)                                                                                \
    X(kOpSta)                                                                                \
    X(kOpJmp)                                                                                \
    X(kOpAdd)                                                                                \
    X(kOpAnd)                                                                                \
    X(kOpIsz)                                                                                \
    X(kOpJms)                                                                                \
    X(kOpLdaI)                                                                               \
    X(kOpStaI)                                                                               \
    X(kOpJmpI)                                                                               \
    X(kOpAddI)                                                                               \
    X(kOpAndI)                                                                               \
    X(kOpIszI)                                                                               \
    X(kOpJmsI)                                                                               \
    X(kOpIszLoop) /* ISZ X followed by a JMP back to it: the turns at once */

#define H112_ENUMERATOR(op) op,
enum DecodedOp : uint8_t { H112_DECODED_OPS(H112_ENUMERATOR) kDecodedOps };
#undef H112_ENUMERATOR

// Decodes the word at `address` into its entry (and, for a counting loop
// it begins, the JMP after it). Never touches an entry that holds the trap.
void decode_word(PredecodedMemory& table, const Memory& memory, int32_t address);

// Runs at most `stretch` (at least 1) instructions from s.P with s.running
// not 0 and s.P within memory, stopping after a HLT, before an I/O
// instruction and when P reaches the break address (except at the first
// instruction). Moves A, P, W, carry, upper_bank, running and memory as the
// instructions do; returns the instructions done (0 when the first is an
// I/O instruction). instruction_counter is left to the caller. The table's
// traps end the stretch as the break address does; with watched words, an
// instruction that touched one ends it, and the table's hits say which.
int64_t threaded_stretch(MachineState& s, PredecodedMemory& table, int64_t stretch);
int64_t switch_stretch(MachineState& s, PredecodedMemory& table, int64_t stretch);

}  // namespace h112
