/*
 * Keeps the instruction set as one table and converts between words and mnemonics with it: encode
 * builds a word from a row and an operand, and decode looks for the row that fits a word. decode
 * is the looser of the two. It also names a reference with the page bit whose address is on page
 * zero, a word encode does not yield, so a caller that needs the same word back must encode the
 * result and compare. Both take the instruction's address, because the pages in reach depend on
 * it.
 */
#include "asm/instruction_table.h"

#include <array>
#include <cctype>

#include "cpu/instructions.h"
#include "cpu/io_words.h"
#include "cpu/machine_state.h"

namespace h112 {

namespace {

using enum OperandKind;

constexpr int32_t kShift = kShiftGroup, kSkip = kSkipGroup;

// The code of a row is the whole word for None, the word with a count of 0 for Count, and the bare
// opcode for Address. encode ORs the operand into it and decode masks the operand out, so a new
// row must keep to this.
constexpr std::array kTable = std::to_array<Mnemonic>({
    // Memory references: [I] ADDRESS.
    {"LDA", kLDA, Address, "A = the word at the address"},
    {"STA", kSTA, Address, "the word at the address = A (12 bits)"},
    {"JMP", kJMP, Address, "jump to the address"},
    {"ADD", kADD, Address, "A = A + the word (12 bits), carry from the sum"},
    {"AND", kAND, Address, "A = A and the word"},
    {"ISZ", kISZ, Address, "add 1 to the word, skip when it becomes 0"},
    {"JMS", kJMS, Address, "store the return address there, continue after it"},
    // Operate codes.
    {"HLT", kHLT, None, "halt"},
    {"CMA", kCMA, None, "complement A"},
    {"NEG", kNEG, None, "negate A"},
    {"RBK", kRBK, None, "A = the bank flag, which then follows the bank of P"},
    {"RCY", kRCY, None, "A = carry, carry = 0"},
    {"SBK", kSBK, None, "the bank flag = A and 1"},
    {"CLA", kCLA, None, "A = 0, carry = 0"},
    // Shifts by 0 to 15 places; A is first cut to 12 bits.
    {"SHR", kShift | kShiftRight, Count, "shift A right N places, carry collects the bits"},
    {"ASR", kShift | kShiftArithmetic, Count, "shift A right N places keeping its sign bit"},
    {"ROR", kShift | kRotateRight, Count, "rotate A right N places"},
    // Skips of the next word.
    {"SKMI", kSkip | kSKMI, None, "skip if A is negative (bit 04000)"},
    {"SKZE", kSkip | kSKZE, None, "skip if A is 0"},
    {"SKLE", kSkip | kSKLE, None, "skip if A is 0 or negative"},
    {"SKCS", kSkip | kSKCS, None, "skip if carry is set; clear carry"},
    {"SKIP", kSkip | kSKIP, None, "skip always"},
    {"SKPL", kSkip | kSKPL, None, "skip if A is not negative"},
    {"SKNZ", kSkip | kSKNZ, None, "skip if A is not 0"},
    {"SKGT", kSkip | kSKGT, None, "skip if A is above 0 and below 04000"},
    {"SKCC", kSkip | kSKCC, None, "skip if carry is clear; clear carry"},
    // The skip word with no condition: it never skips, and does nothing.
    {"NOP", kSkip, None, "no operation (a skip that never skips)"},
    // The I/O words that act. Input (04000-04077) and output (04200-04277)
    // words skip when the device delivered or took the word; the control
    // words (04300-04377) never skip.
    {"KRD", kKRD, None, "read the teletype keyboard: capitals, bit 0200, echoed; skips on a key"},
    {"KRDP", kKRDP, None, "read the keyboard plain, no echo; skips on a key"},
    {"TRD", kTRD, None, "read a number from the tape into A; skips when one was read"},
    {"SKTM", kSKTM, None, "skip if the tape is marked"},
    {"SKTP", kSKTP, None, "skip if the tape can be opened for reading"},
    {"PRT", kPRT, None, "print A on the teletype; skips"},
    {"TWR", kTWR, None, "write A on the tape; skips"},
    {"DWR", kDWR, None, "write A on the video display; skips"},
    {"TDWR", kTDWR, None, "write A on the tape, then on the display; skips"},
    {"TOW", kTOW, None, "open the tape for writing"},
    {"TOR", kTOR, None, "open the tape for reading"},
    {"TCL", kTCL, None, "close the tape"},
    {"DCL", kDCL, None, "clear the video display"},
    {"DHM", kDHM, None, "home the video display and forget its text"},
    {"DRT", kDRT, None, "move the display's cursor right"},
});

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // toupper is undefined for negative values other than EOF, and a plain char above 127 may
        // be negative, hence the casts.
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The processor's registers as far as the effective address reads them:
// P is the address after the instruction.
struct AfterFetch {
    int32_t P;
    int32_t upper_bank;
};

}  // namespace

// The table is static, so this view and the pointers from find_mnemonic stay valid for the whole
// run.
std::span<const Mnemonic> mnemonics() {
    return kTable;
}

const Mnemonic* find_mnemonic(std::string_view name) {
    for (const Mnemonic& m : kTable) {
        if (same_name(m.name, name)) return &m;
    }
    return nullptr;
}

bool is_reserved_name(std::string_view name) {
    return same_name(name, kIndirectMark) || find_mnemonic(name) != nullptr;
}

std::optional<int32_t> encode_memory_reference(int32_t opcode, bool indirect, int32_t target,
                                               int32_t address) {
    // Page and bank are taken from the address after the instruction, where P already stands when
    // the reference is worked out. An instruction in the last word of a page therefore reaches the
    // following page as its current one.
    const int32_t after = next_address(address);
    if (target < 0 || target > kAddressMask || (target & kBankBit) != (after & kBankBit))
        return std::nullopt;
    const int32_t word = opcode | (indirect ? kIndirectBit : 0) | (target & kOffsetField);
    // Page zero is tried first, so a target there gets no page bit even when it is the current
    // page too, and each target has just one encoding. The mask drops the bank bit: 010005 counts
    // as 0005 of its bank.
    if ((target & kWordMask) <= kOffsetField) return word;
    if ((target & kPageField) == (after & kPageField)) return word | kPageBit;
    return std::nullopt;
}

std::string reachable_pages(int32_t address) {
    // The result is the tail of a sentence, so the caller's text has to lead into "page zero (...)
    // nor on the current page (...)".
    const int32_t after = next_address(address);
    const int32_t bank = after & kBankBit;
    const int32_t page = bank | (after & kPageField);
    return "page zero (" + octal(bank) + "-" + octal(bank | kOffsetField) +
           ") nor on the current page (" + octal(page) + "-" + octal(page | kOffsetField) + ")";
}

std::optional<Decoded> decode(int32_t word, int32_t address) {
    if (word < 0 || word > kWordMask) return std::nullopt;
    if (word & kOpcodeField) {
        const Mnemonic* m = nullptr;
        for (const Mnemonic& candidate : kTable) {
            if (candidate.operand == Address && candidate.code == (word & kOpcodeField))
                m = &candidate;
        }
        // The direct address of the reference, which for an indirect one is
        // where its pointer stands; memory is not read for it.
        static const Memory kNoMemory{};
        const AfterFetch r{next_address(address), 0};
        const uint32_t ea = effective_address(r, kNoMemory, word & ~kIndirectBit);
        return Decoded{m, (word & kIndirectBit) != 0, static_cast<int32_t>(ea)};
    }
    if ((word & kShiftGroupMask) == kShiftGroup) {
        for (const Mnemonic& m : kTable) {
            // With the count masked off, the word of ASR 3 equals the code of the ASR row, and the
            // 3 becomes the operand.
            if (m.operand == Count && m.code == (word & ~kShiftCountField))
                return Decoded{&m, false, word & kShiftCountField};
        }
        return std::nullopt;  // the kind that only masks A
    }
    for (const Mnemonic& m : kTable) {
        // These words have no operand field, so the whole word must match; a word 0 comes out as
        // HLT.
        if (m.operand == None && m.code == word) return Decoded{&m, false, 0};
    }
    return std::nullopt;
}

std::optional<int32_t> encode(const Decoded& d, int32_t address) {
    switch (d.mnemonic->operand) {
        case None: return d.mnemonic->code;
        case Count:
            // A count above the limit would spill into the bits that choose the kind of shift, so
            // it gets no word.
            if (d.operand < 0 || d.operand > kMaxShiftCount) return std::nullopt;
            return d.mnemonic->code | d.operand;
        case Address:
            return encode_memory_reference(d.mnemonic->code, d.indirect, d.operand, address);
    }
    return std::nullopt;
}

namespace {

std::string digits_of(uint64_t magnitude, size_t width) {
    std::string digits;
    // The loop runs at least once, so 0 still yields a digit. For 128 it collects "200", and width
    // 4 pads that to "0200"; a longer number is not cut.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + (magnitude & 7)));
        magnitude >>= 3;
    } while (magnitude != 0);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

}  // namespace

std::string octal_digits(int64_t value, size_t width) {
    return digits_of(value < 0 ? 0 : static_cast<uint64_t>(value), width);
}

std::string octal(int64_t value) {
    const bool negative = value < 0;
    // Subtracting from 0 in unsigned arithmetic gives the magnitude even of the lowest int64_t,
    // whose plain negation would overflow.
    std::string digits =
        digits_of(negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value), 4);
    // Padding to four digits does not ensure a leading 0: 4096 is "10000" so far and becomes
    // "010000", while 128 is already "0200".
    if (digits.front() != '0') digits.insert(digits.begin(), '0');
    return (negative ? "-" : "") + digits;
}

}  // namespace h112
