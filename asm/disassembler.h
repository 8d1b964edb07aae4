// The H-112 disassembler: memory words back to source that the assembler
// turns into the same words.
//
// Every word that is not 0 gives one line: an instruction where assembling
// that instruction at that address gives back exactly the word, a data word
// otherwise (in octal with a leading 0 from 0 to 07777, else in decimal).
// So a reference with the page bit whose address lies on page zero, a
// shift that only masks A, an unassigned code and any value outside 12 bits
// are data. Each line ends in a comment with its address and the word.
//
// The addresses that the memory references name (the address of the
// pointer, for an indirect one) get labels, "L" and the address in octal
// (L0200, L10200): on the line of that word when it is printed, else as
// "L0200 = 0200" at the top. "*ADDRESS" stands before the first line and
// wherever the addresses jump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cpu/machine_state.h"

namespace h112 {

// The word at `address` (0 to 017777) of `image`.
inline int32_t word_at(const Memory& image, int32_t address) {
    return image[static_cast<size_t>(address)];
}

// A word as an instruction at `address`, as the Debugger window names it
// beside the word: the mnemonic and its operand, an address in octal ("LDA I
// 0210", "SHR 3", "SKZE", "KRD"), wherever decoding finds one, even where it
// would not assemble back to the same word; a word that no instruction is
// shows as data, in octal from 0 to 07777 (with a leading 0), else in decimal.
std::string instruction_text(int32_t word, int32_t address);

// The source for the words of `image` from `from` to `to` (0 to 017777,
// from <= to), the words outside that range left out. With `keep_ends` the
// words at `from` and `to` are printed even when they are 0 (as HLT), so
// that the tape assembled from the source spans the same block.
std::string disassemble(const Memory& image, int32_t from, int32_t to, bool keep_ends = false);

}  // namespace h112
