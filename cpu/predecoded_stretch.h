// The run loop's quiet stretch on predecoded memory (cpu/predecoded.h):
// the same instructions, registers, memory and instruction count as the
// stretch of cpu/instructions.h's fetch and execute, faster.
#pragma once

#include <cstdint>

#include "cpu/instructions.h"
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

static_assert(kOpSta == kOpLda + 1 && kOpJmp == kOpLda + 2 && kOpAdd == kOpLda + 3 &&
              kOpAnd == kOpLda + 4 && kOpIsz == kOpLda + 5 && kOpJms == kOpLda + 6 &&
              kOpLdaI == kOpLda + 7 && kOpJmsI == kOpLdaI + 6);

// The words the handlers run: every word of either bank but its last two.
// In the upper bank a fetch sets the bank flag, which the handlers there
// find set already (see the stretch's body). A skip at 07776 reaches the
// upper bank and sets the flag, a fetch at 07777 sets it from the lower
// bank, and a fetch or skip at 017776 and 017777 wraps P to 0 and clears
// it: those four run through the processor's exact code.
inline constexpr bool predecodable(int32_t address) {
    return address >= 0 && address < kMemoryWords && (address & kWordMask) <= kBankWords - 3;
}

// The direct address of the memory-reference word w at a predecodable
// `address`: the current page is that of the word after it, in its bank.
inline constexpr int32_t direct_address(int32_t address, int32_t w) {
    const int32_t next = address + 1;
    int32_t ea = (w & kOffsetField) | (next & kBankBit);
    if (w & kPageBit) ea |= next & kPageField;
    return ea;
}

// The handler of a memory-reference word (an opcode field other than 0).
inline constexpr uint8_t memory_reference_op(int32_t w) {
    const int32_t opcode = (w >> 8) & 7;  // LDA 1 to JMS 7
    return static_cast<uint8_t>(kOpLda + opcode - 1 + ((w & kIndirectBit) != 0 ? 7 : 0));
}

// Decodes the word at `address` into its entry (and, for a counting loop
// it begins, the JMP after it). Never touches an entry that holds the trap.
void decode_word(PredecodedMemory& table, const Memory& memory, int32_t address);

// Runs at most `stretch` (at least 1) instructions from s.P with s.running
// not 0 and s.P within memory, in either bank, stopping after a HLT, before
// an I/O instruction and when P reaches the break address (except at the
// first instruction). Moves A, P, W, carry, upper_bank, running and memory as the
// instructions do; returns the instructions done (0 when the first is an
// I/O instruction). instruction_counter is left to the caller. The table's
// traps end the stretch as the break address does; with watched words, an
// instruction that touched one ends it, and the table's hits say which.
int64_t threaded_stretch(MachineState& s, PredecodedMemory& table, int64_t stretch);
int64_t switch_stretch(MachineState& s, PredecodedMemory& table, int64_t stretch);

}  // namespace h112
