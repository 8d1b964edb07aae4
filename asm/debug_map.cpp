/*
 * Turns a debug map into JSON text and JSON text back into a checked map. Writing copies the
 * symbols and words, sorts the copies and lays out each object's members in a fixed order. Reading
 * goes from file to text to a parsed JSON tree, which MapReader walks member by member into a
 * fresh map that replaces the caller's only after the last check has passed. Both directions share
 * the kind names and the sort, so a kind's spelling must stay the same for the writer and the
 * reader.
 */
#include "asm/debug_map.h"

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "cpu/machine_state.h"
#include "platform/file.h"

namespace h112 {

namespace {

using Json = nlohmann::json;

// The kinds a symbol may have when read, in the order an error message lists them. A kind missing
// here would still be written by map_json, but reading that map would fail.
constexpr SymbolKind kSymbolKinds[] = {SymbolKind::Label, SymbolKind::Local, SymbolKind::Constant,
                                       SymbolKind::MacroLocal};
constexpr WordKind kWordKinds[] = {WordKind::Instruction, WordKind::Data, WordKind::Literal,
                                   WordKind::Link};

// Deeper than any map nests (four levels); a file of nothing but brackets
// stops here instead of filling memory.
constexpr int kMaxDepth = 16;

// A type of its own, so that parse_debug_map can tell it from a syntax error and word the message
// differently.
struct TooDeep : std::runtime_error {
    TooDeep() : std::runtime_error("nested deeper than a debug map") {}
};

// The map's order: symbols by name, words by address.
void sort_map(std::vector<MapSymbol>& symbols, std::vector<MapWord>& words) {
    // Stable, so symbols of equal name keep the order they were given in. That matters to map_json
    // alone, as MapReader refuses duplicate names and addresses.
    std::stable_sort(symbols.begin(), symbols.end(),
                     [](const MapSymbol& a, const MapSymbol& b) { return a.name < b.name; });
    std::stable_sort(words.begin(), words.end(),
                     [](const MapWord& a, const MapWord& b) { return a.address < b.address; });
}

// Checks one map's members, naming the first one at fault.
class MapReader {
  public:
    // Keeps references, so both strings must outlive the reader.
    MapReader(const std::string& name, std::string& error) : name_(name), error_(error) {}

    // Fills `map` as it goes and stops at the first failure, which leaves it partly filled; the
    // caller therefore passes an empty map of its own and drops it on false.
    bool read(const Json& top, DebugMap& map) {
        if (!top.is_object()) return fail("not a debug map: the file holds no JSON object");
        const auto format = top.find("format");
        if (format == top.end() || !format->is_string() || *format != kDebugMapFormat)
            return fail("not a debug map: \"format\" is not \"" + std::string(kDebugMapFormat) +
                        "\"");
        const auto version = top.find("version");
        // A version of 1.0 is refused here, since the parser stores it as a floating-point number.
        if (version == top.end() || !version->is_number_integer())
            return fail("\"version\": missing or not a whole number");
        if (*version != kDebugMapVersion)
            return fail("version " + version->dump() + " of the debug map is not known (this " +
                        "program reads version " + std::to_string(kDebugMapVersion) + ")");
        const Json* files = array_member(top, "files");
        const Json* symbols = array_member(top, "symbols");
        const Json* words = array_member(top, "words");
        if (files == nullptr || symbols == nullptr || words == nullptr) return false;

        // Files come first because the symbols and words refer to them by index. Their order is
        // kept as read, for the same reason.
        for (size_t i = 0; i < files->size(); ++i) {
            const Json& f = (*files)[i];
            if (!f.is_string()) return fail("files[" + std::to_string(i) + "]: not a string");
            map.files.push_back(f.get<std::string>());
        }
        // From here on file_index can check against the real count; before this it is 0 and no
        // index from 0 up would pass.
        file_count_ = static_cast<int64_t>(map.files.size());
        std::set<std::string> names;
        for (size_t i = 0; i < symbols->size(); ++i) {
            MapSymbol symbol;
            if (!read_symbol((*symbols)[i], "symbols[" + std::to_string(i) + "]", symbol))
                return false;
            if (!names.insert(symbol.name).second)
                return fail("symbols[" + std::to_string(i) + "].name: '" + symbol.name +
                            "' is defined twice");
            map.symbols.push_back(std::move(symbol));
        }
        // One address may have one word only, so a lookup by address has a single answer.
        std::set<int32_t> addresses;
        for (size_t i = 0; i < words->size(); ++i) {
            MapWord word;
            if (!read_word((*words)[i], "words[" + std::to_string(i) + "]", word)) return false;
            if (!addresses.insert(word.address).second)
                return fail("words[" + std::to_string(i) + "].address: a second entry for " +
                            std::to_string(word.address));
            map.words.push_back(word);
        }
        return true;
    }

  private:
    // Returns false so that a check can set the message and leave in one statement.
    bool fail(const std::string& reason) {
        error_ = name_ + ": " + reason;
        return false;
    }

    // The pointer leads into `object` and is good only while that JSON value lives. On nullptr the
    // error is already set.
    const Json* array_member(const Json& object, const std::string& key) {
        const auto it = object.find(key);
        if (it == object.end()) {
            fail("\"" + key + "\" is missing");
            return nullptr;
        }
        if (!it->is_array()) {
            fail("\"" + key + "\": not an array");
            return nullptr;
        }
        return &*it;
    }

    // The whole number `key` of `object` from `low` to `high`.
    bool integer(const Json& object, const std::string& where, const std::string& key, int64_t low,
                 int64_t high, int64_t& out, const std::string& range) {
        const auto it = object.find(key);
        if (it == object.end()) return fail(where + "." + key + ": missing");
        // The parser keeps non-negative whole numbers as unsigned 64-bit values. One above the
        // signed maximum, such as 9223372036854775808, would turn negative in the conversion
        // below, so it is refused first.
        if (!it->is_number_integer() ||
            (it->is_number_unsigned() &&
             it->get<uint64_t>() > uint64_t{std::numeric_limits<int64_t>::max()}))
            return fail(where + "." + key + ": " + it->dump() + " is not a whole number");
        const auto value = it->get<int64_t>();
        // Both bounds are inclusive, and `out` is written only once the value has passed.
        if (value < low || value > high)
            return fail(where + "." + key + ": " + std::to_string(value) + " " + range);
        out = value;
        return true;
    }

    // `low` is -1 for symbols, which may come from the command line, and 0 for words. With two
    // files the highest index is 1; with none it is -1, so no word can pass.
    bool file_index(const Json& object, const std::string& where, int64_t low, int32_t& out) {
        int64_t value = 0;
        if (!integer(object, where, "file", low, file_count_ - 1, value,
                     "is not the index of one of the " + std::to_string(file_count_) + " files"))
            return false;
        out = static_cast<int32_t>(value);
        return true;
    }

    bool line(const Json& object, const std::string& where, int64_t low, int64_t& out) {
        return integer(object, where, "line", low, std::numeric_limits<int64_t>::max(), out,
                       "is not a line number (1 and up)");
    }

    bool address(const Json& object, const std::string& where, const std::string& key,
                 int64_t& out) {
        return integer(object, where, key, 0, kMemoryWords - 1, out,
                       "lies outside memory, 0 to " + std::to_string(kMemoryWords - 1));
    }

    // The match is exact, case included: "Label" fails with "is none of label, local, constant,
    // macro-local". The list in `known` grows as candidates fail, so it is complete whenever the
    // message needs it.
    template <class Kind, size_t N>
    bool kind(const Json& object, const std::string& where, const Kind (&kinds)[N],
              std::string_view (*name_of)(Kind), Kind& out) {
        const auto it = object.find("kind");
        if (it == object.end()) return fail(where + ".kind: missing");
        std::string known;
        for (const Kind k : kinds) {
            if (it->is_string() && *it == name_of(k)) {
                out = k;
                return true;
            }
            known += (known.empty() ? "" : ", ") + std::string(name_of(k));
        }
        return fail(where + ".kind: " + it->dump() + " is none of " + known);
    }

    bool read_symbol(const Json& s, const std::string& where, MapSymbol& out) {
        if (!s.is_object()) return fail(where + ": not an object");
        const auto name = s.find("name");
        // The type is tested before get, which throws on a value that is not a string; nothing
        // around MapReader would catch that.
        if (name == s.end() || !name->is_string() || name->get<std::string>().empty())
            return fail(where + ".name: missing or not a name");
        out.name = name->get<std::string>();
        // The kind is read before the value because it decides the value's range.
        if (!kind(s, where, kSymbolKinds, symbol_kind_name, out.kind)) return false;
        int64_t value = 0;
        // A constant may be any signed 64-bit number, so its range text can stay empty; the other
        // kinds must be addresses in memory.
        const bool ok = out.kind == SymbolKind::Constant
                            ? integer(s, where, "value", std::numeric_limits<int64_t>::min(),
                                      std::numeric_limits<int64_t>::max(), value, "")
                            : address(s, where, "value", value);
        if (!ok || !file_index(s, where, -1, out.file)) return false;
        // A name from the command line has no line; one from a file has.
        if (!line(s, where, out.file < 0 ? 0 : 1, out.line)) return false;
        out.value = value;
        return true;
    }

    bool read_word(const Json& w, const std::string& where, MapWord& out) {
        if (!w.is_object()) return fail(where + ": not an object");
        int64_t at = 0;
        if (!address(w, where, "address", at) || !file_index(w, where, 0, out.file) ||
            !line(w, where, 1, out.line))
            return false;
        // The range check in address() makes this narrowing lossless.
        out.address = static_cast<int32_t>(at);
        if (!integer(w, where, "column", 1, std::numeric_limits<int64_t>::max(), out.column,
                     "is not a column number (1 and up)") ||
            !kind(w, where, kWordKinds, word_kind_name, out.kind))
            return false;
        const auto from = w.find("expanded_from");
        // The member is optional: without it the word's expanded_from stays empty, just as
        // map_json leaves it out.
        if (from == w.end()) return true;
        const std::string inner = where + ".expanded_from";
        if (!from->is_object()) return fail(inner + ": not an object");
        SourcePlace place;
        if (!file_index(*from, inner, 0, place.file) || !line(*from, inner, 1, place.line))
            return false;
        out.expanded_from = place;
        return true;
    }

    const std::string& name_;
    std::string& error_;
    int64_t file_count_ = 0;
};

}  // namespace

// Names are compared as exact strings, and new ones go at the end, so indexes handed out earlier
// stay valid. On an empty map the first name gets 0, the main source's place. Each call searches
// the list from its start.
int32_t map_file_index(DebugMap& map, const std::string& name) {
    const auto it = std::find(map.files.begin(), map.files.end(), name);
    if (it != map.files.end()) return static_cast<int32_t>(it - map.files.begin());
    map.files.push_back(name);
    return static_cast<int32_t>(map.files.size() - 1);
}

// These strings are the file format as well as display text: map_json writes them and MapReader
// matches them, so changing one makes existing maps unreadable. The return after the switch serves
// only a value outside the enumerators.
std::string_view symbol_kind_name(SymbolKind kind) {
    switch (kind) {
        case SymbolKind::Label: return "label";
        case SymbolKind::Local: return "local";
        case SymbolKind::Constant: return "constant";
        case SymbolKind::MacroLocal: return "macro-local";
    }
    return "label";
}

std::string_view word_kind_name(WordKind kind) {
    switch (kind) {
        case WordKind::Instruction: return "instruction";
        case WordKind::Data: return "data";
        case WordKind::Literal: return "literal";
        case WordKind::Link: return "link";
    }
    return "data";
}

std::string map_json(const DebugMap& map) {
    using Ordered = nlohmann::ordered_json;
    // Sorting works on copies, as the caller's map is const. The files are not sorted, since the
    // entries hold indexes into them.
    std::vector<MapSymbol> symbols = map.symbols;
    std::vector<MapWord> words = map.words;
    sort_map(symbols, words);

    Ordered out = {{"format", kDebugMapFormat}, {"version", kDebugMapVersion}};
    out["files"] = map.files;
    // Set even when there are no symbols, so that the text holds an empty array; the reader
    // refuses a map without this member.
    out["symbols"] = Ordered::array();
    for (const MapSymbol& s : symbols)
        out["symbols"].push_back({{"name", s.name},
                                  {"value", s.value},
                                  {"kind", symbol_kind_name(s.kind)},
                                  {"file", s.file},
                                  {"line", s.line}});
    out["words"] = Ordered::array();
    for (const MapWord& w : words) {
        Ordered word = {{"address", w.address},
                        {"file", w.file},
                        {"line", w.line},
                        {"column", w.column},
                        {"kind", word_kind_name(w.kind)}};
        if (w.expanded_from)
            word["expanded_from"] = {{"file", w.expanded_from->file},
                                     {"line", w.expanded_from->line}};
        out["words"].push_back(std::move(word));
    }
    // A file name that is no UTF-8 keeps its place, its bad bytes replaced.
    return out.dump(2, ' ', false, Ordered::error_handler_t::replace) + "\n";
}

bool parse_debug_map(std::string_view text, const std::string& name, DebugMap& out,
                     std::string& error) {
    Json top;
    try {
        // The callback sees the depth while parsing is under way, so throwing ends the work before
        // the nesting can grow further. Returning true keeps the value just parsed.
        top = Json::parse(text.begin(), text.end(), [](int depth, Json::parse_event_t, Json&) {
            if (depth > kMaxDepth) throw TooDeep();
            return true;
        });
    } catch (const Json::parse_error& e) {
        // What the parser says, without its "[json.exception...] " tag.
        std::string what = e.what();
        // For "[x] parse error" the tag ends at index 2, so four characters go and "parse error"
        // remains.
        if (const size_t tag = what.find("] "); tag != std::string::npos) what.erase(0, tag + 2);
        error = name + ": not JSON: " + what;
        return false;
    } catch (const TooDeep& e) {
        error = name + ": not a debug map: " + e.what();
        return false;
    }
    DebugMap map;
    if (!MapReader(name, error).read(top, map)) return false;
    // Sorted only after reading, so that an index in an error, as in words[3], counts entries in
    // the file's own order.
    sort_map(map.symbols, map.words);
    out = std::move(map);
    return true;
}

// When the file cannot be read, the parse is skipped and the error from read_whole_file stands.
bool read_debug_map(const std::string& name, DebugMap& out, std::string& error) {
    std::string text;
    return read_whole_file(name, kMaxDebugMapBytes, "a debug map", text, error) &&
           parse_debug_map(text, name, out, error);
}

}  // namespace h112
