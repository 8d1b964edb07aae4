// The H-112 assembler: source text in, memory words out, in two passes.
// The language, with an example of every construct, is docs/assembler.md;
// in short:
//
//   One statement a line; ";" starts a comment. Mnemonics, names, I and the
//   directives are the same in any case; names are kept in capitals.
//   Numbers: 0200 octal (a leading 0), 128 decimal, at most 4294967295;
//   'A' a character's code; "." the current address. Expressions: unary
//   - + ~, then * / %, + -, << >>, &, ^, | as in C, and parentheses (see
//   asm/expression.h for their arithmetic).
//
//   *EXPR         the origin (0 to 017777; 0 at first).
//   NAME:         a label; .NAME: a local label, PARENT.NAME under the
//                 nearest ordinary label above it (.NAME as an operand is
//                 the current parent's). ?NAME labels are a macro's own.
//   NAME = EXPR   a symbol.
//   LDA [I] ADDR  a memory reference: page zero or the current page (the
//                 page of the word after the instruction) in that word's
//                 bank; a target elsewhere in the bank goes through a link
//                 word in the current page's pool (a warning unless links
//                 are allowed, an error when they are refused); a target
//                 in the other bank is an error.
//   LDA [I] =EXPR a literal: the value in the pool at the top of the
//                 instruction's current page, one word a value a page,
//                 growing down from the page's last word.
//   HLT ... NOP   operate, skip and I/O words; SHR N, ASR N, ROR N.
//   EXPR          a data word, kept as written (a signed 32-bit value).
//   TEXT "HI"     a word for each character.
//   BLOCK EXPR    that many words of 0.
//   PAGE          on to the start of the next page (none at a page's start).
//
//   Names may be used before their definition but in "*", "=", BLOCK and
//   IF, whose values the first pass needs: they take only names defined
//   above them. Macros, INCLUDE and conditional assembly come from the
//   source expander (asm/source_expander.h) before the passes read a line.
//
// Limits: a source of at most 16 MiB and lines of at most 4096 characters.
// A line that holds a control character (anything below a blank but a tab)
// is an error; a NUL byte ends the assembly there, as the file is no text.
// Every error of the source is reported, each at its file, line and column.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/debug_map.h"
#include "cpu/machine_state.h"

namespace h112 {

inline constexpr size_t kMaxSourceBytes = size_t{16} << 20;
inline constexpr size_t kMaxSourceLineLength = 4096;
// At most this many errors and warnings are reported; past them one more
// says how many were left out. A few lines of macros can make a million
// faulty lines, whose messages would not fit in memory.
inline constexpr size_t kMaxDiagnostics = 10000;

enum class Severity : uint8_t { Error, Warning };

struct Diagnostic {
    int64_t line = 0;    // 1-based
    int64_t column = 0;  // 1-based, a byte count
    Severity severity = Severity::Error;
    std::string message;
    std::string file;                  // the file it is in; empty for the main source
    std::vector<std::string> through;  // "  included from FILE:LINE", innermost first
};

// What the assembler does with a direct reference to a target elsewhere in
// the instruction's bank: reaches it through a link word with a warning,
// silently, or refuses it as an error.
enum class LinkPolicy : uint8_t { Warn, Allow, Refuse };

struct FileAccess;

struct AssembleOptions {
    std::string source_name;                // the main source, as diagnostics name it
    std::vector<std::string> include_dirs;  // -I DIR, in order
    std::vector<std::string> definitions;   // -D NAME[=EXPR], in order
    LinkPolicy links = LinkPolicy::Warn;
    const FileAccess* files = nullptr;  // how includes are read; nullptr: the host's files
};

// What the listing shows beside a line of the source.
struct ListedLine {
    int64_t line = 0;                // in its file
    std::optional<int32_t> address;  // of its first word, or of its labels or origin
    std::vector<int32_t> words;      // the words it assembled to
    std::optional<int64_t> value;    // the value NAME = EXPR gave
    std::string text;                // as the listing shows it
    bool expanded = false;           // it came from an include or a macro's expansion
};

struct SourceRef {
    int32_t file = 0;  // an index into Assembly::files; -1 for the command line
    int64_t line = 0;
};

struct Symbol {
    std::string name;  // in capitals; a local label as PARENT.NAME
    int64_t value = 0;
    SymbolKind kind = SymbolKind::Label;
    SourceRef defined;
    std::vector<SourceRef> used;  // every line that uses it, in order
};

// A word of a page's pool: a literal's value or a link's target.
struct PoolWord {
    int32_t address = 0;
    int32_t value = 0;
    WordKind kind = WordKind::Literal;
    SourceRef made_by;  // the first literal or reference that needed it
};

struct Assembly {
    std::vector<Diagnostic> diagnostics;  // in the order of their lines, then by column
    Memory image{};                       // the words not assembled are 0
    std::bitset<kMemoryWords> assembled;  // which words the source gave
    std::vector<ListedLine> listed;       // every line, includes and expansions too, in order
    std::vector<Symbol> symbols;          // sorted by name
    std::vector<PoolWord> pool;           // by page, each page's from its top down
    std::vector<std::string> files;       // 0 the main source, then each included file
    DebugMap map;                         // where each word came from, and every symbol

    bool has_errors() const;
    bool has_warnings() const;
};

Assembly assemble(std::string_view source);
Assembly assemble(std::string_view source, const AssembleOptions& options);

// "FILE:LINE:COLUMN: error: MESSAGE" (or "warning:"), FILE being d.file or
// else `file`, then the lines of d.through.
std::string format_diagnostic(std::string_view file, const Diagnostic& d);

// Every line the assembly read, with the address and the word it gave:
// addresses in five octal digits, words in four, and words outside 0 to
// 07777 in decimal between parentheses; then the pools' words, and the
// symbol table with where each name is defined and used. (`source` is the
// main source, whose lines the assembly holds already.)
std::string listing(const Assembly& a, std::string_view source = {});

// "NAME VALUE" a line, the value in octal (a minus sign before a negative
// one), sorted by name.
std::string symbol_table(const Assembly& a);

// The assembled words as the front panel's SAVE writes them to a tape: 1
// when the lowest assembled address is 4096 or above (else 0), that address
// within its bank, the number of words, the address within its bank again;
// then every word from the lowest assembled address to the highest, the
// gaps as 0. nullopt, with the reason in `error`, when nothing was
// assembled or the words span more than the 4096 a tape holds (`fault`:
// at the line of the first word too far).
std::optional<std::vector<int32_t>> tape_image(const Assembly& a, std::string& error);
std::optional<std::vector<int32_t>> tape_image(const Assembly& a, Diagnostic& fault);

// Reads the whole of a source file; false, with "NAME: reason" in `error`,
// for a file that cannot be read, a directory, or one over the size limit.
bool read_source(const std::string& name, std::string& text, std::string& error);

}  // namespace h112
