// The H-112's mnemonics, one table for the assembler and the disassembler,
// and the two directions between an instruction and its word: encode (what
// the assembler writes for a mnemonic and its operand at an address) and
// decode (which mnemonic and operand a word at an address stands for).
//
// The codes come from the processor's own constants (cpu/instructions.h)
// and, for the I/O words the processor hands to the devices, from the table
// the devices decode them by (cpu/io_words.h); what each does is listed here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace h112 {

// What follows a mnemonic in the source.
enum class OperandKind : uint8_t {
    None,     // the word is the code itself
    Address,  // a memory reference: [I] ADDRESS; the code is the opcode
    Count,    // a shift: a count of 0 to 15 places; the code is the count 0
};

struct Mnemonic {
    std::string_view name;  // in capitals
    int32_t code;
    OperandKind operand;
    std::string_view meaning;  // one line, for --help
};

// Every mnemonic, memory references first, then the operate codes, the
// shifts, the skips and the I/O words.
std::span<const Mnemonic> mnemonics();

// The mnemonic of that name, in any case; nullptr for none.
const Mnemonic* find_mnemonic(std::string_view name);

// The reserved word that marks an indirect reference: LDA I PTR.
inline constexpr std::string_view kIndirectMark = "I";

// Whether `name` (in any case) is a mnemonic or the indirect mark, so that
// it cannot name a label or a symbol.
bool is_reserved_name(std::string_view name);

inline constexpr int32_t kMaxShiftCount = 15;

// The word of a memory reference with `opcode` to `target` (0 to 017777)
// for an instruction at `address`: the processor takes the page of the word
// after the instruction, so the target must lie in that word's bank, on
// page zero (offset below 0200, chosen whenever it is) or on that word's
// page. nullopt when it lies on neither.
std::optional<int32_t> encode_memory_reference(int32_t opcode, bool indirect, int32_t target,
                                               int32_t address);

// The two pages an instruction at `address` can reach, as the error text
// names them: "page zero (0000-0177) nor on the current page (0200-0377)".
std::string reachable_pages(int32_t address);

// A word read back as an instruction at `address`: the mnemonic and, for a
// memory reference, the indirect mark and the target (the address of the
// pointer when indirect); for a shift, the count.
struct Decoded {
    const Mnemonic* mnemonic = nullptr;
    bool indirect = false;
    int32_t operand = 0;
};

// The instruction `word` at `address` is, whether or not it would assemble
// back to the same word (a page-bit reference to page zero decodes, but
// encodes without the page bit); nullopt for words that no mnemonic names:
// values outside 0 to 07777 and the unassigned codes.
std::optional<Decoded> decode(int32_t word, int32_t address);

// The word `d` assembles to at `address`; nullopt when it cannot.
std::optional<int32_t> encode(const Decoded& d, int32_t address);

// A value in octal as the source writes it, with a leading 0 and at least
// four digits: 0200 as "0200", 07777 as "07777", 010200 as "010200", 0 as
// "0000", -5 as "-0005".
std::string octal(int64_t value);

// The octal digits of a value of 0 or more, at least `width` of them and
// no marking 0: 0200 in five digits as "00200", 07777 in four as "7777".
std::string octal_digits(int64_t value, size_t width);

}  // namespace h112
