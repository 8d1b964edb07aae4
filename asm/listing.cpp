// What the assembler shows of an assembly for people: the listing, with
// the pools and the cross-reference, and the symbol table.
#include <algorithm>
#include <string>

#include "asm/assembler.h"
#include "asm/instruction_table.h"
#include "cpu/machine_state.h"

namespace h112 {

namespace {

// A word for the listing: four octal digits, or outside 12 bits decimal in
// parentheses.
std::string listed_word(int32_t word) {
    if (word >= 0 && word <= kWordMask) return octal_digits(word, 4);
    return "(" + std::to_string(word) + ")";
}

std::string padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string right(std::string text, size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

// "12", or "lib/print.asm:12" for a line of another file than the main one;
// "-D" for a definition on the command line.
std::string where(const Assembly& a, const SourceRef& r) {
    if (r.file < 0) return "-D";
    if (r.file == 0) return std::to_string(r.line);
    return a.files[static_cast<size_t>(r.file)] + ":" + std::to_string(r.line);
}

}  // namespace

std::string listing(const Assembly& a, std::string_view) {
    std::string out = "  LINE  ADDR   WORD           SOURCE\n";
    for (const ListedLine& l : a.listed) {
        std::string line = right(std::to_string(l.line), 6) + (l.expanded ? "+ " : "  ");
        line += padded(l.address ? octal_digits(*l.address, 5) : "", 7);
        std::string word;
        if (!l.words.empty()) word = listed_word(l.words.front());
        if (l.value) word = "= " + octal(*l.value);
        out += line + padded(word, 15) + l.text + '\n';
        // The further words of a text or a block, each on a line of its own.
        for (size_t i = 1; i < l.words.size(); ++i) {
            out += std::string(8, ' ') +
                   padded(octal_digits(*l.address + static_cast<int64_t>(i), 5), 7) +
                   listed_word(l.words[i]) + '\n';
        }
    }
    if (!a.pool.empty()) {
        out += "\n  POOL  ADDR   WORD           FOR\n";
        for (const PoolWord& w : a.pool) {
            out += std::string(8, ' ') + padded(octal_digits(w.address, 5), 7) +
                   padded(listed_word(w.value), 15) +
                   (w.kind == WordKind::Literal ? "the literal of line " : "the link of line ") +
                   where(a, w.made_by) + '\n';
        }
    }
    if (!a.symbols.empty()) {
        size_t width = 4;
        for (const Symbol& s : a.symbols) width = std::max(width, s.name.size());
        out += "\n" + padded("  NAME", width + 4) + padded("VALUE", 13) + padded("DEFINED", 9) +
               "USED\n";
        for (const Symbol& s : a.symbols) {
            std::string line = "  " + padded(s.name, width + 2) + padded(octal(s.value), 13);
            if (s.used.empty()) {
                line += where(a, s.defined);
            } else {
                line += padded(where(a, s.defined), 8);
                for (const SourceRef& r : s.used) line += " " + where(a, r);
            }
            out += line + '\n';
        }
    }
    return out;
}

std::string symbol_table(const Assembly& a) {
    size_t width = 0;
    for (const Symbol& s : a.symbols) width = std::max(width, s.name.size());
    std::string out;
    for (const Symbol& s : a.symbols) out += padded(s.name, width + 2) + octal(s.value) + '\n';
    return out;
}

}  // namespace h112
