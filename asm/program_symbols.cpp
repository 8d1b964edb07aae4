/*
 * Sorts a debug map once, when the object is built, and answers later questions about names and
 * addresses by binary search in it. The symbols stand in order of name and the words in order of
 * address, while labels_ holds indices into the sorted symbols, ordered by address. A name goes
 * through value(), an address through labels_ to its nearest label, or through word_at() to the
 * source line and kind of its word. The searches hold only while these orders do, so nothing may
 * reorder the symbols or words after the constructor.
 */
#include "asm/program_symbols.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

#include "asm/instruction_table.h"
#include "cpu/machine_state.h"

namespace h112 {

namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Names compared as the assembler compares them: in any case.
bool name_less(std::string_view a, std::string_view b) {
    // The first differing character decides, and when one name is a prefix of the other the
    // shorter comes first. The sort in the constructor and the search in value() both use this
    // order and must keep doing so.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = upper(a[i]), y = upper(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// Which of the labels at one address names it: an ordinary label first.
int label_rank(SymbolKind kind) {
    // The rank serves twice: it orders the labels that share an address, and a rank of 3 keeps a
    // constant out of labels_ altogether.
    switch (kind) {
        case SymbolKind::Label: return 0;
        case SymbolKind::Local: return 1;
        case SymbolKind::MacroLocal: return 2;
        case SymbolKind::Constant: break;
    }
    return 3;
}

bool exists(const std::string& path) {
    std::error_code ignored;
    // With an error code the call does not throw, so a path that cannot be examined counts as one
    // that does not exist.
    return std::filesystem::exists(path, ignored);
}

// A label names the word it stands at only within 0177 words of it.
constexpr int32_t kMostPastLabel = 0177;

}  // namespace

ProgramSymbols::ProgramSymbols(DebugMap map, const std::string& map_file) : map_(std::move(map)) {
    // The symbols must be sorted before labels_ is filled, because labels_ stores positions in
    // this order. Being stable, the sort leaves names that differ only in case in the map's order,
    // and value() finds the first.
    std::stable_sort(
        map_.symbols.begin(), map_.symbols.end(),
        [](const MapSymbol& a, const MapSymbol& b) { return name_less(a.name, b.name); });
    std::stable_sort(map_.words.begin(), map_.words.end(),
                     [](const MapWord& a, const MapWord& b) { return a.address < b.address; });
    if (const size_t slash = map_file.rfind('/'); slash != std::string::npos)
        folder_ = map_file.substr(0, slash + 1);
    for (size_t i = 0; i < map_.symbols.size(); ++i) {
        const MapSymbol& s = map_.symbols[i];
        // A label whose value is not an address in 0 to kAddressMask is left out of the search by
        // address, yet value() still finds it by name.
        if (label_rank(s.kind) < 3 && s.value >= 0 && s.value <= kAddressMask)
            labels_.push_back(static_cast<int32_t>(i));
    }
    const auto key = [this](int32_t i) {
        const MapSymbol& s = map_.symbols[static_cast<size_t>(i)];
        // Address comes first, for the binary searches; rank, file and line then settle which
        // label label_at() finds first at a shared address.
        return std::make_tuple(s.value, label_rank(s.kind), s.file, s.line);
    };
    std::stable_sort(labels_.begin(), labels_.end(),
                     [&key](int32_t a, int32_t b) { return key(a) < key(b); });
}

bool ProgramSymbols::empty() const {
    return map_.symbols.empty() && map_.words.empty();
}

std::optional<int64_t> ProgramSymbols::value(std::string_view name) const {
    const auto it = std::lower_bound(
        map_.symbols.begin(), map_.symbols.end(), name,
        [](const MapSymbol& s, std::string_view n) { return name_less(s.name, n); });
    // lower_bound gives the first name not below the one sought, which may be a later name. Only
    // when neither is less than the other are they the same name.
    if (it == map_.symbols.end() || name_less(name, it->name)) return std::nullopt;
    return it->value;
}

NameLookup ProgramSymbols::lookup() const {
    return [this](std::string_view name) { return value(name); };
}

const std::string* ProgramSymbols::label_at(int32_t address) const {
    const auto it = std::lower_bound(
        labels_.begin(), labels_.end(), address,
        [this](int32_t i, int32_t a) { return map_.symbols[static_cast<size_t>(i)].value < a; });
    // The search stops at the first label at or above the address, so the value must be compared
    // again to refuse a label further on.
    if (it == labels_.end() || map_.symbols[static_cast<size_t>(*it)].value != address)
        return nullptr;
    return &map_.symbols[static_cast<size_t>(*it)].name;
}

std::string ProgramSymbols::name_of(int32_t address) const {
    const auto it = std::upper_bound(
        labels_.begin(), labels_.end(), address,
        [this](int32_t a, int32_t i) { return a < map_.symbols[static_cast<size_t>(i)].value; });
    // upper_bound stops at the first label past the address, so the one before it is the nearest
    // at or below; at begin() there is none below.
    if (it == labels_.begin()) return "";
    const auto at = static_cast<int32_t>(map_.symbols[static_cast<size_t>(*(it - 1))].value);
    const int32_t past = address - at;
    if (past > kMostPastLabel || at / kBankWords != address / kBankWords) return "";
    // The entry before `it` is the last of those at its address, so label_at() is asked for the
    // preferred name. It cannot return nullptr here, since `at` came from labels_.
    std::string name = *label_at(at);
    if (past == 0) return name;
    name += '+';
    // With PRINT at 0200, address 0202 gives "PRINT+2" and 0212 gives "PRINT+012".
    if (past > 7) name += '0';
    return name + octal_digits(past, 1);
}

const MapWord* ProgramSymbols::word_at(int32_t address) const {
    const auto it = std::lower_bound(map_.words.begin(), map_.words.end(), address,
                                     [](const MapWord& w, int32_t a) { return w.address < a; });
    return it != map_.words.end() && it->address == address ? &*it : nullptr;
}

std::optional<ProgramSymbols::Line> ProgramSymbols::line_of(int32_t address) const {
    const MapWord* w = word_at(address);
    if (w == nullptr) return std::nullopt;
    return Line{w->file, w->line};
}

std::string ProgramSymbols::file_path(int32_t file) const {
    if (file < 0 || static_cast<size_t>(file) >= map_.files.size()) return "";
    const std::string& name = map_.files[static_cast<size_t>(file)];
    if (name.empty() || name.front() == '/' || folder_.empty()) return name;
    // The assembler records a file as it was named on its command line,
    // from the folder it ran in, which is most often the map's own; when the
    // name leads nowhere from the map's folder but does from here, it was
    // named from here.
    const std::string beside = folder_ + name;
    // The name from the working directory is taken only when it exists and the one beside the map
    // does not. When both or neither exist, the path beside the map is returned.
    return !exists(beside) && exists(name) ? name : beside;
}

std::vector<int32_t> ProgramSymbols::addresses_of_line(int32_t file, int64_t line) const {
    std::vector<int32_t> out;
    for (const MapWord& w : map_.words) {
        // Words of any other kind are passed over, even when they carry the same file and line.
        if (w.kind != WordKind::Instruction) continue;
        const bool here = w.file == file && w.line == line;
        // One line can match many words: each instruction of an expansion carries the invoking
        // line in expanded_from, besides the line of the body it came from.
        const bool invoked =
            w.expanded_from && w.expanded_from->file == file && w.expanded_from->line == line;
        if (here || invoked) out.push_back(w.address);
    }
    return out;
}

bool ProgramSymbols::is_instruction(int32_t address) const {
    const MapWord* w = word_at(address);
    return w != nullptr && w->kind == WordKind::Instruction;
}

std::string map_beside(const std::string& tape_file) {
    // A name's own part starts after its last '/'; a dot that begins it
    // (".hidden") is no extension.
    const size_t slash = tape_file.rfind('/');
    const size_t own = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = tape_file.rfind('.');
    // The dot must come after the first character of the file's own part: "v1.2/print" has its dot
    // in the folder and becomes "v1.2/print.map", while "tapes/print.112" becomes
    // "tapes/print.map".
    const bool has_extension = dot != std::string::npos && dot > own;
    return (has_extension ? tape_file.substr(0, dot) : tape_file) + ".map";
}

}  // namespace h112
