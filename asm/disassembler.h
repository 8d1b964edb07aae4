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
// A word 0 between words that are not is printed too, as long as the run of
// zeros it belongs to is shorter than kShortZeroRun words: HLT where the
// words around the run are instructions, else the data word 0. A longer run
// is left out, and "*ADDRESS" after it says where the words go on.
//
// Runs of three or more character codes (a blank to '~' but the double
// quote) that are data are printed as TEXT "...": a run holding a word that
// is no instruction, or one followed by 0 or a carriage return, as texts end
// in the programs; with a debug map, a run of words the map calls data. A
// word the map calls an instruction is never part of a text.
//
// The addresses that the memory references name (the address of the
// pointer, for an indirect one) get labels, "L" and the address in octal
// (L0200, L10200): on the line of that word when it is printed, else as
// "L0200 = 0200" at the top. With a debug map the program's own labels
// take their place and stand at their addresses too (constants are no
// labels); a name the assembler would not read back (a local label
// "PRINT.LOOP", a macro's "?AGAIN#2") is printed as one it reads
// (PRINT_LOOP, AGAIN_2), and a name taken twice gets "_2", "_3" ...
// "*ADDRESS" stands before the first line and wherever the addresses jump.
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

struct DebugMap;

// A run of zero words this long or longer, between words that are not 0,
// is left out; a shorter one is printed.
inline constexpr int32_t kShortZeroRun = 8;

// The source for the words of `image` from `from` to `to` (0 to 017777,
// from <= to), the words outside that range left out. With `keep_ends` the
// words at `from` and `to` are printed even when they are 0, so that the
// tape assembled from the source spans the same block. With `map`, its
// labels name the addresses and its word kinds tell code from data.
std::string disassemble(const Memory& image, int32_t from, int32_t to, bool keep_ends = false,
                        const DebugMap* map = nullptr);

}  // namespace h112
