/*
 * Interprets instructions in one loop on local copies of the registers, while stores go straight
 * to the memory of the state. Each pass fetches a word, moves P past it, and either works out an
 * address for a memory instruction or matches the word as an operate code, shift, skip or I/O
 * word. The bank flag links the passes: the fetch, skips and some operate codes change it, and
 * indirect addresses read it. Every way out goes through one lambda that writes the registers
 * back.
 */
#include "bench/switch_interpreter.h"

#include "cpu/instructions.h"

namespace h112::bench {

namespace {
constexpr uint32_t kUpperBank = kBankBit;
}  // namespace

SwitchRun run_switch_interpreter(MachineState& s, int64_t count) {
    Memory& memory = s.main_memory;
    int32_t a = s.A, p = s.P, w = s.W, carry = s.carry, bank = s.upper_bank;
    int64_t executed = 0;

    const auto finish = [&](SwitchStop stop) {
        s.A = a;
        s.P = p;
        s.W = w;
        s.carry = carry;
        s.upper_bank = bank;
        return SwitchRun{stop, executed};
    };
    // After a skip, the skip of ISZ and JMS.
    const auto wrap_check = [&] {
        // Equality is enough, as the callers move P at most one past a valid address.
        if (p == kBankWords) {
            bank = 1;
        } else if (p == kMemoryWords) {
            p = 0;
            bank = 0;
        }
    };

    // A count of zero or less returns at once with the registers unchanged; running is not
    // consulted.
    while (executed < count) {
        // Read from memory on each pass, so a word the program has just overwritten runs in its
        // new form.
        w = memory[static_cast<uint32_t>(p) & kAddressMask];
        p += 1;
        if (p > kMemoryWords - 1) {
            p = 0;
            bank = 0;
        }
        // Sets the flag but never clears it: code in the lower bank keeps a 1 set by SBK, while in
        // the upper bank the next fetch undoes a 0.
        if (p > kBankWords - 1) bank = 1;

        const int32_t opcode = w & kOpcodeField;
        if (opcode != 0) {
            // The page of the word after the instruction, the bank of P;
            // an indirect address in the bank named by upper_bank.
            uint32_t ea = static_cast<uint32_t>(w & kOffsetField);
            // P has already moved on: for an instruction at 0177 with offset 5, P is 0200 and the
            // address 0205.
            if (w & kPageBit) ea += static_cast<uint32_t>(p & kPageField);
            if (p > kBankWords - 1) ea += kUpperBank;
            if (w & kIndirectBit) {
                ea = static_cast<uint32_t>(memory[ea]) + (bank == 1 ? kUpperBank : 0);
                // The pointer can be any 32-bit value, so the sum is cut to a valid address before
                // it indexes memory.
                ea &= kAddressMask;
            }
            int32_t& operand = memory[ea];
            switch (opcode) {
                case kLDA: a = operand; break;
                case kSTA: operand = a & kWordMask; break;
                case kJMP: p = static_cast<int32_t>(ea); break;
                case kADD: {
                    const uint32_t sum = static_cast<uint32_t>(a) + static_cast<uint32_t>(operand);
                    // ADD replaces the carry either way: 07777 plus 1 leaves A 0 and carry 1, 1
                    // plus 1 clears it.
                    carry = (sum & kCarryOut) ? 1 : 0;
                    a = static_cast<int32_t>(sum & kWordMask);
                    break;
                }
                case kAND: a &= operand; break;
                case kISZ:
                    operand =
                        static_cast<int32_t>((static_cast<uint32_t>(operand) + 1) & kWordMask);
                    if (operand == 0) {
                        p += 1;
                        wrap_check();
                    }
                    break;
                case kJMS:
                    // The return address must be stored before P is overwritten: JMS 0300 at 0100
                    // puts 0101 in 0300 and goes on at 0301.
                    operand = p & kWordMask;
                    p = static_cast<int32_t>(ea) + 1;
                    wrap_check();
                    break;
                default: break;
            }
        } else {
            switch (w) {
                case kHLT:
                    s.running = 0;
                    // Counted here because the return bypasses the increment at the end of the
                    // loop.
                    ++executed;
                    return finish(SwitchStop::Halt);
                // All 32 bits flip, so 0 becomes -1; STA or a shift later cuts A to a word, but
                // the skip tests see it whole.
                case kCMA: a = ~a; break;
                case kNEG: a = static_cast<int32_t>(0u - static_cast<uint32_t>(a)); break;
                case kRBK:
                    // A must take the old flag before the flag is reset to the bank of P.
                    a = bank == 1 ? 1 : 0;
                    bank = (p & kBankBit) ? 1 : 0;
                    break;
                case kRCY:
                    a = carry;
                    carry = 0;
                    break;
                case kSBK:
                case kSBK2: bank = a & 1; break;
                case kCLA:
                    a = 0;
                    carry = 0;
                    break;
                default:
                    if ((w & kShiftGroupMask) == kShiftGroup) {
                        a &= kWordMask;
                        int32_t n = w & kShiftCountField;
                        switch (w & kShiftKindField) {
                            case kShiftRight:
                                for (; n > 0; --n) {
                                    // Carry is only ever set here: shifting 1 right by two places
                                    // drops a 1, then a 0, and leaves carry 1.
                                    if (a & 1) carry = 1;
                                    a >>= 1;
                                }
                                break;
                            case kShiftArithmetic:
                                for (; n > 0; --n) {
                                    if (a & 1) carry = 1;
                                    a = (a >> 1) | (a & kSignBit);
                                }
                                break;
                            case kRotateRight:
                                for (; n > 0; --n) a = (a >> 1) | ((a & 1) ? kSignBit : 0);
                                break;
                            default: break;  // only the mask
                        }
                    } else if ((w & kSkipGroupMask) == kSkipGroup) {
                        bool skip = false;
                        switch (w & kSkipConditionField) {
                            case kSKMI: skip = (a & kSignBit) != 0; break;
                            case kSKZE: skip = a == 0; break;
                            case kSKLE: skip = a == 0 || (a & kSignBit) != 0; break;
                            case kSKCS:
                                skip = carry == 1;
                                carry = 0;
                                break;
                            case kSKIP: skip = true; break;
                            case kSKPL: skip = (a & kSignBit) == 0; break;
                            case kSKNZ: skip = a != 0; break;
                            case kSKGT: skip = a > 0 && a < kSignBit; break;
                            case kSKCC:
                                skip = carry == 0;
                                carry = 0;
                                break;
                            default: break;
                        }
                        if (skip) p += 1;
                        // Without a skip this changes nothing, as the fetch has already wrapped P
                        // and set the flag.
                        wrap_check();
                    } else if ((w & kIoGroupMask) == kIoGroup) {
                        // Leaves before the count goes up, with P past the word, so another call
                        // would resume after it.
                        return finish(SwitchStop::Io);
                    }
                    break;  // any other word: no operation
            }
        }
        ++executed;
    }
    return finish(SwitchStop::Count);
}

}  // namespace h112::bench
