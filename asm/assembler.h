// The H-112 assembler: source text in, memory words out, in two passes.
//
// The source language:
//
//   One statement a line; blank lines are allowed, and ";" starts a comment
//   that runs to the end of the line. Mnemonics, names and the indirect mark
//   I are the same in any case; names are kept, and listed, in capitals.
//
//   Numbers: a leading 0 makes a number octal (0200; a digit 8 or 9 in it is
//   an error), any other number is decimal (128); at most 4294967295
//   (037777777777), and no letter may follow the digits. 'A' is the code of
//   the one character between the quotes (a blank or any printable ASCII
//   character, the quote itself included: ''' is 39). "." is the address of
//   the current word. An expression is a term, or terms joined by binary +
//   and -, where each term is a number, a character, ".", or a name, and
//   may carry any number of unary minus signs (-X, 5 - -3).
//
//   *EXPR         sets the origin, the address of the next word (0 to
//                 017777). Before the first one it is 0.
//   NAME:         at the start of a line defines a label with the address
//                 of the next word; a statement may follow on the line, and
//                 so may further labels. A name is a letter, then letters,
//                 digits and "_".
//   NAME = EXPR   defines a symbol.
//   LDA ADDR      a memory reference, LDA, STA, JMP, ADD, AND, ISZ or JMS;
//   LDA I ADDR    indirect through the pointer at ADDR. The page is chosen
//                 as the processor computes the address: page zero when the
//                 address lies below 0200 in its bank, else the current page
//                 when the address lies on the page of the word after the
//                 instruction; both only in the bank of that word. An address
//                 on neither page is an error.
//   SHR N         a shift, SHR, ASR or ROR, by 0 to 15 places.
//   HLT           an operate, skip or I/O word: HLT CMA NEG RBK RCY SBK CLA,
//                 SKMI SKZE SKLE SKCS SKIP SKPL SKNZ SKGT SKCC, KRD KRDP TRD
//                 SKTM SKTP PRT TWR DWR TDWR TOW TOR TCL DCL DHM DRT (see
//                 instruction_table.cpp for their codes).
//   EXPR          a data word. A memory word holds any signed 32-bit value,
//                 so the word keeps the value as written: -5 stays -5 and
//                 70000 stays 70000; beyond -2147483648 to 2147483647 it is
//                 an error.
//   TEXT "HELLO"  a word for each character, its code (0110 0105 ...), and
//                 nothing after them. A text holds printable ASCII characters
//                 but the double quote, for which '"' is a data word.
//
//   A ";" inside quotes is a character, not a comment.
//
//   Names may be used before they are defined, except in "*" and "=": an
//   origin or a symbol's value can use only the names defined above it, so
//   every address is known when the first pass ends. Defining a name twice,
//   or a name that is a mnemonic, I or TEXT, is an error; so is a name used and
//   never defined (an error at each use), a word assembled twice at one
//   address, and a word past the end of memory (reported once for the words
//   that follow it up to the next origin).
//
// Limits: a source of at most 16 MiB and lines of at most 4096 characters.
// A line that holds a control character (anything below a blank but a tab)
// is an error; a NUL byte ends the assembly there, as the file is no text.
// Every error of the file is reported, each at its line and column.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/machine_state.h"

namespace h112 {

inline constexpr size_t kMaxSourceBytes = size_t{16} << 20;
inline constexpr size_t kMaxSourceLineLength = 4096;

enum class Severity : uint8_t { Error, Warning };

struct Diagnostic {
    int64_t line = 0;    // 1-based
    int64_t column = 0;  // 1-based, a byte count
    Severity severity = Severity::Error;
    std::string message;
};

// What the listing shows beside a line of the source.
struct ListedLine {
    int64_t line = 0;
    std::optional<int32_t> address;  // of its first word, or of its labels or origin
    std::vector<int32_t> words;      // the words it assembled to
    std::optional<int64_t> value;    // the value NAME = EXPR gave
};

struct Symbol {
    std::string name;  // in capitals
    int64_t value = 0;
};

struct Assembly {
    std::vector<Diagnostic> diagnostics;  // by line and column
    Memory image{};                       // the words not assembled are 0
    std::bitset<kMemoryWords> assembled;  // which words the source gave
    std::vector<ListedLine> listed;       // the lines that show anything, in order
    std::vector<Symbol> symbols;          // sorted by name

    bool has_errors() const;
};

Assembly assemble(std::string_view source);

// "FILE:LINE:COLUMN: error: MESSAGE" (or "warning:").
std::string format_diagnostic(std::string_view file, const Diagnostic& d);

// Every line of `source`, which assembled into `a`, with the address and
// the word it gave: addresses in five octal digits, words in four, and
// words outside 0 to 07777 in decimal between parentheses.
std::string listing(const Assembly& a, std::string_view source);

// "NAME VALUE" a line, the value in octal (a minus sign before a negative
// one), sorted by name.
std::string symbol_table(const Assembly& a);

// The assembled words as the front panel's SAVE writes them to a tape: 1
// when the lowest assembled address is 4096 or above (else 0), that address
// within its bank, the number of words, the address within its bank again;
// then every word from the lowest assembled address to the highest, the
// gaps as 0. Nothing assembled gives the header 0 0 0 0. nullopt, with the
// reason in `error`, when the words span more than the 4096 a tape holds.
std::optional<std::vector<int32_t>> tape_image(const Assembly& a, std::string& error);

// Reads the whole of a source file; false, with "NAME: reason" in `error`,
// for a file that cannot be read, a directory, or one over the size limit.
bool read_source(const std::string& name, std::string& text, std::string& error);

}  // namespace h112
