// The listing and the symbol table of an assembly.
#include <algorithm>

#include "asm/assembler.h"
#include "asm/instruction_table.h"
#include "asm/lexer.h"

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

}  // namespace

std::string listing(const Assembly& a, std::string_view source) {
    std::string out = "  LINE  ADDR   WORD           SOURCE\n";
    auto entry = a.listed.begin();
    syntax::for_each_line(source, [&](int64_t number, std::string_view text) {
        std::string line = std::to_string(number);
        line.insert(0, line.size() < 6 ? 6 - line.size() : 0, ' ');
        line += "  ";
        const bool shown = entry != a.listed.end() && entry->line == number;
        const ListedLine none{number, std::nullopt, {}, std::nullopt};
        const ListedLine& l = shown ? *entry++ : none;
        const std::string address = l.address ? octal_digits(*l.address, 5) : "";
        line += padded(address, 7);
        std::string word;
        if (!l.words.empty()) word = listed_word(l.words.front());
        if (l.value) word = "= " + octal(*l.value);
        out += line + padded(word, 15) + std::string(text) + '\n';
        // The further words of a text, each on a line of its own.
        for (size_t i = 1; i < l.words.size(); ++i) {
            out += std::string(8, ' ') +
                   padded(octal_digits(*l.address + static_cast<int64_t>(i), 5), 7) +
                   listed_word(l.words[i]) + '\n';
        }
    });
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
