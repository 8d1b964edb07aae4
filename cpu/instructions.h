// The H-112 processor: fetch, decode and execute one instruction.
//
// An instruction word has an indirect bit (04000), an opcode field (03400),
// a page bit (0200) and an offset (0177). An opcode field of 0 marks the
// non-memory instructions: the operate codes, the shift group (0100-0177),
// the skip group (0200-0377) and the I/O group (04000-04377).
//
// Memory words can hold any 32-bit value (a word file may put one there),
// so every operation below is written to be defined for all of them: sums
// and negations are taken modulo 2^32, and every address is masked into
// 0 to 017777 before it indexes memory.
#pragma once

#include <cstdint>

#include "app/machine.h"
#include "cpu/machine_state.h"
#include "devices/io.h"
#include "panel/lamps.h"

namespace h112 {

// Instruction fields.
inline constexpr int32_t kIndirectBit = 04000;
inline constexpr int32_t kOpcodeField = 03400;
inline constexpr int32_t kPageBit = 0200;
inline constexpr int32_t kOffsetField = 0177;
inline constexpr int32_t kPageField = 07600;

// Memory-reference opcodes.
inline constexpr int32_t kLDA = 0400, kSTA = 01000, kJMP = 01400, kADD = 02000,
                         kAND = 02400, kISZ = 03000, kJMS = 03400;

// Operate codes, recognised by the whole word.
inline constexpr int32_t kHLT = 0000, kCMA = 0003, kNEG = 0005, kRBK = 0022, kRCY = 0030,
                         kSBK = 0041, kSBK2 = 0051, kCLA = 0060;

// Groups, recognised by the masked bits.
inline constexpr int32_t kShiftGroupMask = 07700, kShiftGroup = 0100;
inline constexpr int32_t kSkipGroupMask = 07600, kSkipGroup = 0200;
inline constexpr int32_t kIoGroupMask = 07400, kIoGroup = 04000;

namespace detail {

inline int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t& word_at(MachineState& s, int32_t address) {
    return s.main_memory[static_cast<uint32_t>(address) & kAddressMask];
}

}  // namespace detail

// After a skip, the skip of ISZ, JMS and every I/O instruction: P reaching
// the upper bank sets the bank flag, P passing the end of memory wraps to 0
// in the lower bank.
inline void wrap_check(MachineState& s) {
    if (s.P == kBankWords) {
        s.upper_bank = 1;
    } else if (s.P == kMemoryWords) {
        s.P = 0;
        s.upper_bank = 0;
    }
}

// The effective address of a memory-reference instruction. The current page
// is the page of the word after the instruction (P has already moved on);
// direct addresses lie in the bank of P, indirect ones in the bank named by
// upper_bank, through one level of indirection.
inline int32_t effective_address(MachineState& s, int32_t w) {
    int32_t ea = w & kOffsetField;
    if (w & kPageBit) ea += s.P & kPageField;
    if (s.P > kBankWords - 1) ea += kBankBit;
    if (w & kIndirectBit) {
        uint32_t pointer = static_cast<uint32_t>(s.main_memory[static_cast<uint32_t>(ea)]);
        if (s.upper_bank == 1) pointer += kBankBit;
        ea = static_cast<int32_t>(pointer & kAddressMask);
    }
    return ea;
}

inline void execute_memory_reference(MachineState& s, int32_t w) {
    // ea lies within 0 to 017777 by construction; memory is indexed directly,
    // so that the compiler sees a store to memory cannot change a register.
    const auto ea = static_cast<uint32_t>(effective_address(s, w));
    auto& memory = s.main_memory;
    switch (w & kOpcodeField) {
        case kLDA: s.A = memory[ea]; break;
        case kSTA: memory[ea] = s.A & kWordMask; break;
        case kJMP: s.P = static_cast<int32_t>(ea); break;
        case kADD: {
            const int32_t sum = detail::wrap_add(s.A, memory[ea]);
            s.carry = (sum & kCarryOut) ? 1 : 0;
            s.A = sum & kWordMask;
            break;
        }
        case kAND: s.A &= memory[ea]; break;
        case kISZ: {
            const int32_t v = detail::wrap_add(memory[ea], 1) & kWordMask;
            memory[ea] = v;
            if (v == 0) {
                s.P += 1;
                wrap_check(s);
            }
            break;
        }
        case kJMS:
            memory[ea] = s.P & kWordMask;  // the return address, without its bank
            s.P = static_cast<int32_t>(ea) + 1;
            wrap_check(s);
            break;
    }
}

// SHR, ASR and ROR by 0 to 15 places; the kind 060 only masks A.
inline void execute_shift(MachineState& s, int32_t w) {
    int32_t a = s.A & kWordMask;
    const int32_t kind = w & 060;
    for (int32_t n = w & 017; n > 0 && kind != 060; --n) {
        const int32_t out = a & 1;
        switch (kind) {
            case 000:  // SHR
                if (out) s.carry = 1;
                a >>= 1;
                break;
            case 020:  // ASR: the sign bit is replicated
                if (out) s.carry = 1;
                a = (a >> 1) | (a & kSignBit);
                break;
            case 040:  // ROR: through the top bit, carry untouched
                a = (a >> 1) | (out ? kSignBit : 0);
                break;
        }
    }
    s.A = a;
}

// The skip group compares the raw signed A, not its low twelve bits.
inline void execute_skip(MachineState& s, int32_t w) {
    const int32_t a = s.A;
    bool skip = false;
    switch (w & 0177) {
        case 001: skip = (a & kSignBit) != 0; break;                // SKMI
        case 002: skip = a == 0; break;                              // SKZE
        case 003: skip = a == 0 || (a & kSignBit) != 0; break;      // SKLE
        case 004: skip = s.carry == 1; s.carry = 0; break;          // SKCS
        case 0100: skip = true; break;                               // SKIP
        case 0101: skip = (a & kSignBit) == 0; break;                // SKPL
        case 0102: skip = a != 0; break;                             // SKNZ
        case 0103: skip = a > 0 && a < kSignBit; break;              // SKGT
        case 0104: skip = s.carry == 0; s.carry = 0; break;          // SKCC
        default: break;
    }
    if (skip) s.P += 1;
    wrap_check(s);
}

inline void execute_non_memory(Machine& m, int32_t w) {
    MachineState& s = m.state;
    switch (w) {
        case kHLT: s.running = 0; return;
        case kCMA: s.A = ~s.A; return;
        case kNEG: s.A = static_cast<int32_t>(0u - static_cast<uint32_t>(s.A)); return;
        case kRBK:
            s.A = s.upper_bank == 1 ? 1 : 0;
            s.upper_bank = (s.P & kBankBit) ? 1 : 0;
            return;
        case kRCY: s.A = s.carry; s.carry = 0; return;
        case kSBK:
        case kSBK2: s.upper_bank = s.A & 1; return;
        case kCLA: s.A = 0; s.carry = 0; return;
        default: break;
    }
    if ((w & kShiftGroupMask) == kShiftGroup) {
        execute_shift(s, w);
    } else if ((w & kSkipGroupMask) == kSkipGroup) {
        execute_skip(s, w);
    } else if ((w & kIoGroupMask) == kIoGroup) {
        execute_io(m);
    }
    // Every other word is no operation.
}

// Executes the instruction at P, counts it, and asks for a lamp refresh,
// which the throttle lets through only every lamp_refresh_interval
// instructions while the machine runs.
inline void step(Machine& m) {
    MachineState& s = m.state;
    s.W = s.main_memory[static_cast<uint32_t>(s.P) & kAddressMask];
    s.P += 1;
    if (s.P > kMemoryWords - 1) {
        s.P = 0;
        s.upper_bank = 0;
    }
    if (s.P > kBankWords - 1) s.upper_bank = 1;

    if (s.W & kOpcodeField) {
        execute_memory_reference(s, s.W);
    } else {
        execute_non_memory(m, s.W);
    }

    s.instruction_counter = detail::wrap_add(s.instruction_counter, 1);
    refresh_lamps(m);
}

}  // namespace h112
