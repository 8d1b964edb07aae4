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

#include "cpu/lamp_throttle.h"
#include "cpu/machine_state.h"
#include "cpu/processor_hooks.h"

namespace h112 {

// Instruction fields.
inline constexpr int32_t kIndirectBit = 04000;
inline constexpr int32_t kOpcodeField = 03400;
inline constexpr int32_t kPageBit = 0200;
inline constexpr int32_t kOffsetField = 0177;
inline constexpr int32_t kPageField = 07600;

// Memory-reference opcodes.
inline constexpr int32_t kLDA = 0400, kSTA = 01000, kJMP = 01400, kADD = 02000, kAND = 02400,
                         kISZ = 03000, kJMS = 03400;

// Operate codes, recognised by the whole word.
inline constexpr int32_t kHLT = 0000, kCMA = 0003, kNEG = 0005, kRBK = 0022, kRCY = 0030,
                         kSBK = 0041, kSBK2 = 0051, kCLA = 0060;

// Groups, recognised by the masked bits.
inline constexpr int32_t kShiftGroupMask = 07700, kShiftGroup = 0100;
inline constexpr int32_t kSkipGroupMask = 07600, kSkipGroup = 0200;
inline constexpr int32_t kIoGroupMask = 07400, kIoGroup = 04000;

// The shift group: a kind (060) and a count of places (017).
inline constexpr int32_t kShiftKindField = 060, kShiftCountField = 017;
inline constexpr int32_t kShiftRight = 000, kShiftArithmetic = 020, kRotateRight = 040,
                         kShiftMaskOnly = 060;

// The skip group: the condition (0177), one of these codes.
inline constexpr int32_t kSkipConditionField = 0177;
inline constexpr int32_t kSKMI = 001, kSKZE = 002, kSKLE = 003, kSKCS = 004, kSKIP = 0100,
                         kSKPL = 0101, kSKNZ = 0102, kSKGT = 0103, kSKCC = 0104;

namespace detail {

inline int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t& word_at(MachineState& s, int32_t address) {
    return s.main_memory[static_cast<uint32_t>(address) & kAddressMask];
}

}  // namespace detail

// The instructions below work on a register set R: MachineState itself, or
// a copy of its registers that the run loop keeps in local variables (see
// Registers), with memory passed beside it.

// The address after p: past the end of memory, 0. The fetch moves P so, and
// the panel's deposit and examination.
inline constexpr int32_t next_address(int32_t p) {
    return p + 1 > kMemoryWords - 1 ? 0 : p + 1;
}

// After a skip, the skip of ISZ, JMS and every I/O instruction: P reaching
// the upper bank sets the bank flag, P passing the end of memory wraps to 0
// in the lower bank.
template <class R>
inline void wrap_check(R& r) {
    if (r.P == kBankWords) {
        r.upper_bank = 1;
    } else if (r.P == kMemoryWords) {
        r.P = 0;
        r.upper_bank = 0;
    }
}

// The effective address of a memory-reference instruction. The current page
// is the page of the word after the instruction (P has already moved on);
// direct addresses lie in the bank of P, indirect ones in the bank named by
// upper_bank, through one level of indirection. It lies within 0 to 017777.
template <class R>
inline uint32_t effective_address(const R& r, const Memory& __restrict memory, int32_t w) {
    int32_t ea = w & kOffsetField;
    if (w & kPageBit) ea += r.P & kPageField;
    if (r.P > kBankWords - 1) ea += kBankBit;
    if (w & kIndirectBit) {
        uint32_t pointer = static_cast<uint32_t>(memory[static_cast<uint32_t>(ea)]);
        if (r.upper_bank == 1) pointer += kBankBit;
        return pointer & kAddressMask;
    }
    return static_cast<uint32_t>(ea);
}

// The words the instruction in W touches besides its own, with P already
// past it, as it will touch them: the word STA, ISZ and JMS write, the
// pointer an indirect address reads, and the operand LDA, ADD, AND and ISZ
// read; -1 for none. For a debugger, before the instruction executes.
template <class R>
inline int32_t word_written(const R& r, const Memory& __restrict memory) {
    const int32_t op = r.W & kOpcodeField;
    if (op != kSTA && op != kISZ && op != kJMS) return -1;
    return static_cast<int32_t>(effective_address(r, memory, r.W));
}
template <class R>
inline int32_t pointer_read(const R& r, const Memory& __restrict memory) {
    if ((r.W & kOpcodeField) == 0 || (r.W & kIndirectBit) == 0) return -1;
    return static_cast<int32_t>(effective_address(r, memory, r.W & ~kIndirectBit));
}
template <class R>
inline int32_t operand_read(const R& r, const Memory& __restrict memory) {
    const int32_t op = r.W & kOpcodeField;
    if (op != kLDA && op != kADD && op != kAND && op != kISZ) return -1;
    return static_cast<int32_t>(effective_address(r, memory, r.W));
}

template <class R>
inline void execute_memory_reference(R& r, Memory& __restrict memory, int32_t w) {
    const uint32_t ea = effective_address(r, memory, w);
    switch (w & kOpcodeField) {
        case kLDA: r.A = memory[ea]; break;
        case kSTA: memory[ea] = r.A & kWordMask; break;
        case kJMP: r.P = static_cast<int32_t>(ea); break;
        case kADD: {
            const int32_t sum = detail::wrap_add(r.A, memory[ea]);
            r.carry = (sum & kCarryOut) ? 1 : 0;
            r.A = sum & kWordMask;
            break;
        }
        case kAND: r.A &= memory[ea]; break;
        case kISZ: {
            const int32_t v = detail::wrap_add(memory[ea], 1) & kWordMask;
            memory[ea] = v;
            if (v == 0) {
                r.P += 1;
                wrap_check(r);
            }
            break;
        }
        case kJMS:
            memory[ea] = r.P & kWordMask;  // the return address, without its bank
            r.P = static_cast<int32_t>(ea) + 1;
            wrap_check(r);
            break;
    }
}

// SHR, ASR and ROR by 0 to 15 places; the kind 060 only masks A.
template <class R>
inline void execute_shift(R& r, int32_t w) {
    int32_t a = r.A & kWordMask;
    const int32_t kind = w & kShiftKindField;
    for (int32_t n = w & kShiftCountField; n > 0 && kind != kShiftMaskOnly; --n) {
        const int32_t out = a & 1;
        switch (kind) {
            case kShiftRight:
                if (out) r.carry = 1;
                a >>= 1;
                break;
            case kShiftArithmetic:  // the sign bit is replicated
                if (out) r.carry = 1;
                a = (a >> 1) | (a & kSignBit);
                break;
            case kRotateRight:  // through the top bit, carry untouched
                a = (a >> 1) | (out ? kSignBit : 0);
                break;
        }
    }
    r.A = a;
}

// The skip group compares the raw signed A, not its low twelve bits.
template <class R>
inline void execute_skip(R& r, int32_t w) {
    const int32_t a = r.A;
    bool skip = false;
    switch (w & kSkipConditionField) {
        case kSKMI: skip = (a & kSignBit) != 0; break;
        case kSKZE: skip = a == 0; break;
        case kSKLE: skip = a == 0 || (a & kSignBit) != 0; break;
        case kSKCS:
            skip = r.carry == 1;
            r.carry = 0;
            break;
        case kSKIP: skip = true; break;
        case kSKPL: skip = (a & kSignBit) == 0; break;
        case kSKNZ: skip = a != 0; break;
        case kSKGT: skip = a > 0 && a < kSignBit; break;
        case kSKCC:
            skip = r.carry == 0;
            r.carry = 0;
            break;
        default: break;
    }
    if (skip) r.P += 1;
    wrap_check(r);
}

// The operate codes, the shift group and the skip group; every other word
// with an opcode field of 0 but the I/O group is no operation. Returns
// false for a word of the I/O group, which the caller executes.
template <class R>
inline bool execute_operate(R& r, int32_t w) {
    switch (w) {
        case kHLT: r.running = 0; return true;
        case kCMA: r.A = ~r.A; return true;
        case kNEG: r.A = static_cast<int32_t>(0u - static_cast<uint32_t>(r.A)); return true;
        case kRBK:
            r.A = r.upper_bank == 1 ? 1 : 0;
            r.upper_bank = (r.P & kBankBit) ? 1 : 0;
            return true;
        case kRCY:
            r.A = r.carry;
            r.carry = 0;
            return true;
        case kSBK:
        case kSBK2: r.upper_bank = r.A & 1; return true;
        case kCLA:
            r.A = 0;
            r.carry = 0;
            return true;
        default: break;
    }
    if ((w & kShiftGroupMask) == kShiftGroup) {
        execute_shift(r, w);
    } else if ((w & kSkipGroupMask) == kSkipGroup) {
        execute_skip(r, w);
    } else if ((w & kIoGroupMask) == kIoGroup) {
        return false;
    }
    return true;
}

// Fetches the instruction at P into W and moves P past it: at the end of
// memory P wraps to 0 in the lower bank, and a P in the upper bank sets the
// bank flag.
template <class R>
inline void fetch(R& r, const Memory& __restrict memory) {
    r.W = memory[static_cast<uint32_t>(r.P) & kAddressMask];
    // next_address, with the bank flag (written out: this is the hottest
    // line of the run loop, and the compiler keeps this form in registers).
    r.P += 1;
    if (r.P > kMemoryWords - 1) {
        r.P = 0;
        r.upper_bank = 0;
    }
    if (r.P > kBankWords - 1) r.upper_bank = 1;
}

// Executes the instruction in W; false for an I/O instruction, which is
// left to the caller.
template <class R>
inline bool execute_without_io(R& r, Memory& __restrict memory) {
    if (r.W & kOpcodeField) {
        execute_memory_reference(r, memory, r.W);
        return true;
    }
    return execute_operate(r, r.W);
}

// Whether a word is an I/O instruction, which reaches the devices.
inline bool is_io_instruction(int32_t w) {
    return (w & kIoGroupMask) == kIoGroup;
}

// The registers an instruction without I/O reads and writes, as local
// variables: the run loop executes stretches of instructions on a copy,
// which the compiler keeps in machine registers, knowing that a store to
// memory cannot change it.
struct Registers {
    int32_t A, P, W, carry, upper_bank, running;

    static Registers of(const MachineState& s) {
        return {s.A, s.P, s.W, s.carry, s.upper_bank, s.running};
    }
    void store(MachineState& s) const {
        s.A = A;
        s.P = P;
        s.W = W;
        s.carry = carry;
        s.upper_bank = upper_bank;
        s.running = running;
    }
};

// Executes the instruction at P (an I/O instruction through the hooks),
// counts it, and lets the lamps be refreshed when the throttle allows: every
// lamp_refresh_interval instructions while the machine runs, after every
// instruction while it is stopped.
inline void step(MachineState& s, ProcessorHooks& hooks) {
    fetch(s, s.main_memory);
    if (!execute_without_io(s, s.main_memory)) hooks.io_instruction();
    s.instruction_counter = detail::wrap_add(s.instruction_counter, 1);
    if (lamp_refresh_due(s)) hooks.lamps_due();
}

}  // namespace h112
