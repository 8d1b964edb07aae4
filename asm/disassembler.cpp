#include "asm/disassembler.h"

#include <optional>
#include <set>

#include "asm/instruction_table.h"

namespace h112 {

namespace {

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

}  // namespace

std::string instruction_text(int32_t word, int32_t address) {
    const auto d = decode(word, address);
    return d ? statement_text(*d, octal) : data_text(word);
}

std::string disassemble(const Memory& image, int32_t from, int32_t to, bool keep_ends) {
    const auto printed = [&](int32_t a) {
        return a >= from && a <= to &&
               (word_at(image, a) != 0 || (keep_ends && (a == from || a == to)));
    };

    std::set<int32_t> labels;
    for (int32_t a = from; a <= to; ++a) {
        if (!printed(a)) continue;
        const auto d = instruction_at(word_at(image, a), a);
        if (d && d->mnemonic->operand == OperandKind::Address) labels.insert(d->operand);
    }

    std::string out;
    for (const int32_t target : labels) {
        if (!printed(target)) out += label_of(target) + " = " + octal(target) + "\n";
    }
    std::optional<int32_t> previous;
    for (int32_t a = from; a <= to; ++a) {
        if (!printed(a)) continue;
        if (!previous || *previous + 1 != a) out += "*" + octal(a) + "\n";
        previous = a;
        const int32_t word = word_at(image, a);
        const auto d = instruction_at(word, a);
        std::string line = labels.contains(a) ? label_of(a) + ":" : "";
        line = padded(line, 8) + padded(d ? statement_text(*d, label_of) : data_text(word), 16);
        const std::string shown =
            word >= 0 && word <= kWordMask ? octal_digits(word, 4) : std::to_string(word);
        out += line + "; " + octal_digits(a, 5) + " " + shown + "\n";
    }
    return out;
}

}  // namespace h112
