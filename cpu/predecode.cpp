// Decoding a memory word into the entry the predecoded stretch runs.

#include "cpu/instructions.h"
#include "cpu/predecoded_stretch.h"

namespace h112 {

namespace {

uint8_t skip_op(int32_t w) {
    switch (w & kSkipConditionField) {
        case kSKMI: return kOpSkmi;
        case kSKZE: return kOpSkze;
        case kSKLE: return kOpSkle;
        case kSKCS: return kOpSkcs;
        case kSKIP: return kOpSkip;
        case kSKPL: return kOpSkpl;
        case kSKNZ: return kOpSknz;
        case kSKGT: return kOpSkgt;
        case kSKCC: return kOpSkcc;
        default: return kOpNop;  // a condition that never skips
    }
}

// The operate codes as execute_operate tells them apart: by the whole
// word first, then by the groups. The bank and carry codes are rare enough
// for the exact code.
uint8_t operate_op(int32_t w) {
    switch (w) {
        case kHLT: return kOpHalt;
        case kCMA: return kOpCma;
        case kNEG: return kOpNeg;
        case kCLA: return kOpCla;
        case kRBK:
        case kRCY:
        case kSBK:
        case kSBK2: return kOpExact;
        default: break;
    }
    if ((w & kShiftGroupMask) == kShiftGroup) {
        switch (w & kShiftKindField) {
            case kShiftRight: return kOpShr;
            case kShiftArithmetic: return kOpAsr;
            case kRotateRight: return kOpRor;
            default: return kOpMask;
        }
    }
    if ((w & kSkipGroupMask) == kSkipGroup) return skip_op(w);
    if ((w & kIoGroupMask) == kIoGroup) return kOpIo;
    return kOpNop;
}

}  // namespace

void decode_word(PredecodedMemory& table, const Memory& memory, int32_t address) {
    DecodedWord& entry = table.entries[static_cast<size_t>(address)];
    if (entry.op == kOpTrap) return;
    const int32_t w = memory[static_cast<size_t>(address)];
    entry.word = w;
    entry.address = 0;
    entry.count = 0;
    if (!predecodable(address)) {
        entry.op = kOpExact;
        return;
    }
    if ((w & kOpcodeField) == 0) {
        entry.op = operate_op(w);
        if (entry.op == kOpShr || entry.op == kOpAsr || entry.op == kOpRor) {
            // A shift by n places moves out the low n bits of the word
            // (all twelve once n reaches 12); a rotation turns n mod 12.
            const int32_t n = w & kShiftCountField;
            entry.count = static_cast<uint8_t>(entry.op == kOpRor ? n % 12 : n);
            entry.address = static_cast<uint16_t>(((1 << n) - 1) & kWordMask);
        }
        return;
    }
    entry.op = memory_reference_op(w);
    entry.address = static_cast<uint16_t>(direct_address(address, w));
    if (entry.op != kOpIsz || !table.options.fuse_loops || !predecodable(address + 1)) return;

    // ISZ X; JMP back to the ISZ, with X outside the loop: a counting loop.
    const int32_t next = address + 1;
    DecodedWord& jump = table.entries[static_cast<size_t>(next)];
    const int32_t w2 = memory[static_cast<size_t>(next)];
    const bool jumps_back =
        (w2 & (kIndirectBit | kOpcodeField)) == kJMP && direct_address(next, w2) == address;
    const int32_t counter = entry.address;
    if (!jumps_back || counter == address || counter == next || jump.op == kOpTrap) return;
    jump = {w2, static_cast<uint16_t>(address), kOpJmp, 0};
    entry.op = kOpIszLoop;
}

}  // namespace h112
