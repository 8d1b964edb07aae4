#include "asm/disassembler.h"

#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "asm/debug_map.h"
#include "asm/instruction_table.h"

namespace h112 {

namespace {

// The most characters one TEXT line holds; a longer text goes on.
constexpr int32_t kTextLineChars = 64;

std::string label_of(int32_t address) {
    return "L" + octal_digits(address, 4);
}

std::string padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// The instruction a word is, when it assembles back to itself.
std::optional<Decoded> instruction_at(int32_t word, int32_t address) {
    const auto d = decode(word, address);
    if (!d || encode(*d, address) != word) return std::nullopt;
    return d;
}

std::string data_text(int32_t word) {
    return word >= 0 && word <= kWordMask ? octal(word) : std::to_string(word);
}

// A code TEXT "..." can hold: a blank to '~', but the double quote.
bool is_text_code(int32_t word) {
    return word >= ' ' && word <= '~' && word != '"';
}

bool is_letter(char c) {
    return c >= 'A' && c <= 'Z';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the assembler reads `name` (in capitals) as a name of its own.
bool is_name(const std::string& name) {
    if (name.empty() || !is_letter(name[0])) return false;
    for (const char c : name)
        if (!is_letter(c) && !is_digit(c) && c != '_') return false;
    return !is_reserved_name(name) && name != "TEXT";
}

// The program's name in capitals with every character a name cannot hold
// made "_": "PRINT.LOOP" as PRINT_LOOP, "?AGAIN#2" as AGAIN_2.
std::string readable_name(std::string_view wanted) {
    std::string name;
    for (char c : wanted) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        name += is_letter(c) || is_digit(c) ? c : '_';
    }
    name.erase(0, name.find_first_not_of('_'));
    if (name.empty() || !is_letter(name[0])) name = "L_" + name;
    return name;
}

// The names the source gives to addresses, every one of them different.
class Labels {
  public:
    void add(int32_t address, std::string_view wanted) {
        const std::string base = readable_name(wanted);
        std::string name = base;
        for (int n = 2; !is_name(name) || used_.contains(name); ++n)
            name = base + "_" + std::to_string(n);
        used_.insert(name);
        names_[address].push_back(name);
    }
    bool has(int32_t address) const { return names_.contains(address); }
    // The name the instructions use for the address.
    const std::string& first(int32_t address) const { return names_.at(address).front(); }
    const std::map<int32_t, std::vector<std::string>>& all() const { return names_; }

  private:
    std::map<int32_t, std::vector<std::string>> names_;
    std::set<std::string> used_;
};

// The statement of an instruction, its address operand named by `name`
// (a label, or the address in octal).
template <class Name>
std::string statement_text(const Decoded& d, Name name) {
    std::string text(d.mnemonic->name);
    switch (d.mnemonic->operand) {
        case OperandKind::None: break;
        case OperandKind::Count: text += " " + std::to_string(d.operand); break;
        case OperandKind::Address:
            text += d.indirect ? " I " : " ";
            text += name(d.operand);
            break;
    }
    return text;
}

// The source's words from `from` to `to` and how each is printed.
class Listing {
  public:
    Listing(const Memory& image, int32_t from, int32_t to, bool keep_ends, const DebugMap* map)
        : image_(image),
          from_(from),
          to_(to),
          printed_(span(), false),
          code_(span()),
          text_(span(), false),
          kind_(span(), -1) {
        if (map != nullptr)
            for (const MapWord& w : map->words)
                if (w.address >= from && w.address <= to)
                    kind_[index(w.address)] = static_cast<int>(w.kind);
        mark_printed(keep_ends);
        for (int32_t a = from; a <= to; ++a)
            if (printed(a) && word(a) != 0 &&
                map_kind(a).value_or(WordKind::Instruction) == WordKind::Instruction)
                code_[index(a)] = instruction_at(word(a), a);
        // A character code is no memory reference, so a text names no
        // address: the labels come before the texts, which they divide.
        name_addresses(map);
        mark_texts();
        // The zeros last: whether one is HLT depends on the words around it.
        for (int32_t a = from; a <= to; ++a)
            if (printed(a) && word(a) == 0 && zero_is_code(a))
                code_[index(a)] = instruction_at(0, a);
    }

    std::string text() const {
        std::string out;
        for (const auto& [address, names] : labels_.all())
            if (!printed(address))
                for (const std::string& name : names) out += name + " = " + octal(address) + "\n";
        std::optional<int32_t> previous;
        for (int32_t a = from_; a <= to_; ++a) {
            if (!printed(a)) continue;
            if (!previous || *previous + 1 != a) out += "*" + octal(a) + "\n";
            std::string label;
            if (labels_.has(a)) {
                const std::vector<std::string>& names = labels_.all().at(a);
                for (size_t i = 0; i + 1 < names.size(); ++i) out += names[i] + ":\n";
                label = names.back() + ":";
            }
            std::string statement, comment;
            if (is_text(a)) {
                // A text up to the next label, the end of the run or a full line.
                int32_t end = a + 1;
                while (end <= to_ && is_text(end) && !labels_.has(end) && end - a < kTextLineChars)
                    ++end;
                statement = "TEXT \"";
                for (int32_t c = a; c < end; ++c) statement += static_cast<char>(word(c));
                statement += "\"";
                comment = octal_digits(a, 5) + "-" + octal_digits(end - 1, 5);
                a = end - 1;
            } else {
                const int32_t w = word(a);
                const auto& d = code_[index(a)];
                statement = d ? statement_text(*d, [this](int32_t at) { return labels_.first(at); })
                              : data_text(w);
                comment = octal_digits(a, 5) + " " +
                          (w >= 0 && w <= kWordMask ? octal_digits(w, 4) : std::to_string(w));
            }
            previous = a;
            // A blank at least after a long label and before the comment.
            std::string line = (label.size() < 8 ? padded(label, 8) : label + " ") + statement;
            line = line.size() < 24 ? padded(line, 24) : line + " ";
            out += line + "; " + comment + "\n";
        }
        return out;
    }

  private:
    size_t span() const { return static_cast<size_t>(to_ - from_ + 1); }
    size_t index(int32_t a) const { return static_cast<size_t>(a - from_); }
    int32_t word(int32_t a) const { return image_[static_cast<size_t>(a)]; }
    bool in_range(int32_t a) const { return a >= from_ && a <= to_; }
    bool printed(int32_t a) const { return in_range(a) && printed_[index(a)]; }
    bool is_text(int32_t a) const { return in_range(a) && text_[index(a)]; }
    // Printed as an instruction (a text is data).
    bool is_code(int32_t a) const { return code_[index(a)].has_value() && !text_[index(a)]; }
    std::optional<WordKind> map_kind(int32_t a) const {
        const int kind = kind_[index(a)];
        if (kind < 0) return std::nullopt;
        return static_cast<WordKind>(kind);
    }

    // Every word that is not 0, the zeros of short runs between such words,
    // and with `keep_ends` both ends.
    void mark_printed(bool keep_ends) {
        for (int32_t a = from_; a <= to_;) {
            if (word(a) != 0) {
                printed_[index(a)] = true;
                ++a;
                continue;
            }
            const int32_t start = a;
            while (a <= to_ && word(a) == 0) ++a;
            if (start > from_ && a <= to_ && a - start < kShortZeroRun)
                for (int32_t z = start; z < a; ++z) printed_[index(z)] = true;
        }
        if (keep_ends) printed_[index(from_)] = printed_[index(to_)] = true;
    }

    // A word that may be a character of a text: the map, when it lists the
    // word, calls it data.
    bool may_be_text(int32_t a) const {
        const auto kind = map_kind(a);
        return printed(a) && is_text_code(word(a)) && (!kind || *kind == WordKind::Data);
    }

    // A run of characters is a text when it is data; the labels in it
    // divide it, and each piece of three or more is a TEXT.
    void mark_texts() {
        for (int32_t a = from_; a <= to_; ++a) {
            if (!may_be_text(a)) continue;
            const int32_t start = a;
            bool all_map_data = true, some_data = false;
            for (; a <= to_ && may_be_text(a); ++a) {
                all_map_data = all_map_data && map_kind(a) == WordKind::Data;
                some_data = some_data || !code_[index(a)];
            }
            const bool ends_text = in_range(a) && (word(a) == 0 || word(a) == 13);
            if (!all_map_data && !some_data && !ends_text) continue;
            for (int32_t piece = start; piece < a;) {
                int32_t end = piece + 1;
                while (end < a && !labels_.has(end)) ++end;
                if (end - piece >= 3)
                    for (int32_t c = piece; c < end; ++c) text_[index(c)] = true;
                piece = end;
            }
        }
    }

    // A zero is HLT unless the map calls it data, or the nearest word that
    // is not 0 on either side of its run is printed as data.
    bool zero_is_code(int32_t a) const {
        if (const auto kind = map_kind(a)) return *kind == WordKind::Instruction;
        for (const int32_t step : {-1, 1}) {
            int32_t b = a + step;
            while (printed(b) && word(b) == 0) b += step;
            if (printed(b) && !is_code(b)) return false;
        }
        return true;
    }

    // The map's labels at the addresses in range or named by an instruction,
    // then "L0200" for every other address an instruction names.
    void name_addresses(const DebugMap* map) {
        std::set<int32_t> named;
        for (int32_t a = from_; a <= to_; ++a) {
            const auto& d = code_[index(a)];
            if (d && d->mnemonic->operand == OperandKind::Address) named.insert(d->operand);
        }
        if (map != nullptr) {
            // Labels first, so that an address with more names is used by its label.
            for (const SymbolKind kind :
                 {SymbolKind::Label, SymbolKind::Local, SymbolKind::MacroLocal}) {
                for (const MapSymbol& s : map->symbols) {
                    if (s.kind != kind || s.value < 0 || s.value > kAddressMask) continue;
                    const auto address = static_cast<int32_t>(s.value);
                    if (in_range(address) || named.contains(address)) labels_.add(address, s.name);
                }
            }
        }
        for (const int32_t address : named)
            if (!labels_.has(address)) labels_.add(address, label_of(address));
    }

    const Memory& image_;
    int32_t from_, to_;
    std::vector<bool> printed_;
    std::vector<std::optional<Decoded>> code_;  // the instruction a printed word is printed as
    std::vector<bool> text_;                    // a character of a TEXT
    std::vector<int> kind_;                     // the map's WordKind, -1 where it lists none
    Labels labels_;
};

}  // namespace

std::string instruction_text(int32_t word, int32_t address) {
    const auto d = decode(word, address);
    return d ? statement_text(*d, octal) : data_text(word);
}

std::string disassemble(const Memory& image, int32_t from, int32_t to, bool keep_ends,
                        const DebugMap* map) {
    return Listing(image, from, to, keep_ends, map).text();
}

}  // namespace h112
