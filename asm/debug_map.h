// The assembler's debug map: which source file, line and column gave each
// assembled word, and every symbol with its value and where it is defined.
// h112-asm --map writes it; the disassembler, the Debugger window and the
// other debugging tools read it.
//
// The map is a JSON object (docs/assembler.md, "The debug map"):
//
//   {"format": "h112-map", "version": 1,
//    "files":   ["prog.asm", "lib/print.inc"],
//    "symbols": [{"name": "START", "value": 128, "kind": "label", "file": 0, "line": 3}, ...],
//    "words":   [{"address": 128, "file": 0, "line": 3, "column": 9,
//                 "kind": "instruction"}, ...]}
//
// Files are named by their index in "files", 0 the main source. Symbols are
// sorted by name, words by address, one entry for each assembled word. A
// word from a macro expansion may carry "expanded_from": {"file", "line"},
// the line that invoked the macro. Numbers are decimal: addresses 0 to 8191,
// lines and columns from 1. Readers pass over members they do not know.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace h112 {

inline constexpr std::string_view kDebugMapFormat = "h112-map";
inline constexpr int kDebugMapVersion = 1;

// The largest map read: far more than a map of all 8192 words and
// thousands of symbols takes (under 2 MiB).
inline constexpr size_t kMaxDebugMapBytes = size_t{16} << 20;

enum class SymbolKind : uint8_t {
    Label,       // NAME: an address
    Local,       // .NAME under a label, named "LABEL.NAME"
    Constant,    // NAME = EXPR, or -NAME on the command line (file -1, line 0)
    MacroLocal,  // ?NAME in a macro's expansion, named "?NAME#N" for the Nth
};

enum class WordKind : uint8_t {
    Instruction,
    Data,     // data words and the characters of a text
    Literal,  // a word of a page's pool made for =EXPR
    Link,     // a word of a page's pool holding a far target's address
};

// Where a word's source lies: a line of a file (1-based).
struct SourcePlace {
    int32_t file = 0;  // an index into DebugMap::files
    int64_t line = 1;
};

struct MapSymbol {
    std::string name;  // in capitals
    int64_t value = 0;
    SymbolKind kind = SymbolKind::Label;
    int32_t file = 0;  // -1 for a name given on the command line
    int64_t line = 1;  // 0 with file -1
};

struct MapWord {
    int32_t address = 0;  // 0 to 8191
    int32_t file = 0;
    int64_t line = 1;
    int64_t column = 1;
    WordKind kind = WordKind::Instruction;
    std::optional<SourcePlace> expanded_from;  // the macro's invocation
};

struct DebugMap {
    std::vector<std::string> files;  // index 0: the main source
    std::vector<MapSymbol> symbols;
    std::vector<MapWord> words;
};

// The index of `name` in the map's files, appended when it is not there yet.
int32_t map_file_index(DebugMap& map, const std::string& name);

std::string_view symbol_kind_name(SymbolKind kind);  // "label", "local", ...
std::string_view word_kind_name(WordKind kind);      // "instruction", "data", ...

// The map as JSON text: symbols sorted by name, words by address (each
// order stable for equal keys), two blanks of indent, a newline at the end.
std::string map_json(const DebugMap& map);

// Reads the map in `name` (a regular file of at most kMaxDebugMapBytes) into
// `out`, its symbols sorted by name and its words by address. A file that
// cannot be read or is not such a map is refused with false and `error`
// "NAME: reason", the reason naming the member at fault ("words[3].address:
// 9000 lies outside memory, 0 to 8191"); `out` is then left as it was.
bool read_debug_map(const std::string& name, DebugMap& out, std::string& error);

// The same for a map's text; `name` is used only in the errors.
bool parse_debug_map(std::string_view text, const std::string& name, DebugMap& out,
                     std::string& error);

}  // namespace h112
