// The assembler's two passes. The first parses each line, defines its
// labels and symbols and gives every word its address; once every name is
// known the second builds the words. Both report every error at its line and
// column.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <unordered_map>
#include <utility>

#include "asm/assembler.h"
#include "asm/expression.h"
#include "asm/instruction_table.h"
#include "asm/lexer.h"
#include "asm/parser.h"

namespace h112 {

namespace {

using namespace syntax;

constexpr int64_t kWordMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kWordMax = std::numeric_limits<int32_t>::max();

class Assembler {
  public:
    explicit Assembler(Assembly& out) : out_(out) {}

    void run(std::string_view source) {
        if (const size_t nul = source.find('\0'); nul != std::string_view::npos) {
            const auto line = std::count(source.begin(),
                                         source.begin() + static_cast<std::ptrdiff_t>(nul), '\n') +
                              1;
            const size_t line_start = source.rfind('\n', nul);
            const size_t column = line_start == std::string_view::npos ? nul + 1 : nul - line_start;
            error(line, static_cast<int64_t>(column), "a NUL byte: this is not a text file");
            return;
        }
        // The first pass keeps only the statements whose words it placed.
        for_each_line(source, [&](int64_t number, std::string_view text) {
            Statement s;
            s.line = number;
            parse_line(text, s);
            first_pass(s);
            if (s.address && !s.broken) statements_.push_back(std::move(s));
        });
        report_early_uses();
        for (Statement& s : statements_) second_pass(s);
        for (const auto& [name, entry] : symbols_) {
            if (entry.value) out_.symbols.push_back({name, *entry.value});
        }
        std::stable_sort(out_.diagnostics.begin(), out_.diagnostics.end(),
                         [](const Diagnostic& a, const Diagnostic& b) {
                             return a.line != b.line ? a.line < b.line : a.column < b.column;
                         });
    }

  private:
    void error(int64_t line, int64_t column, std::string message) {
        out_.diagnostics.push_back({line, column, Severity::Error, std::move(message)});
    }

    // Parses a line into `s`, reporting its first fault. What stands before
    // a fault still counts: its labels are defined, and a word takes its
    // address, so that one error does not bring others after it.
    void parse_line(std::string_view text, Statement& s) {
        if (text.size() > kMaxSourceLineLength) {
            error(
                s.line, kMaxSourceLineLength + 1,
                "the line is longer than " + std::to_string(kMaxSourceLineLength) + " characters");
            return;
        }
        size_t comment = 0;
        std::vector<Token> tokens;
        std::optional<Fault> fault = tokenize(text, tokens, comment);
        std::optional<Fault> parse_fault = parse_statement(tokens, s);
        if (parse_fault && (!fault || parse_fault->column < fault->column)) fault = parse_fault;
        if (fault) {
            error(s.line, fault->column, fault->message);
            s.broken = true;
            return;
        }
        for (size_t i = comment; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (is_control(c)) {
                error(s.line, static_cast<int64_t>(i + 1), stray_byte(c));
                return;
            }
        }
    }

    // Defines a label or a symbol; false if it may not be.
    bool define(const NameAt& n, int64_t line, std::optional<int64_t> value) {
        if (reserved(n.name)) {
            error(line, n.column,
                  "'" + std::string(n.spelled) + "' is " + reserved_kind(n.name) +
                      " and cannot be defined");
            return false;
        }
        const auto [it, added] = symbols_.try_emplace(n.name, SymbolEntry{value, line});
        if (!added) {
            error(line, n.column,
                  "'" + std::string(n.spelled) + "' is already defined (at line " +
                      std::to_string(it->second.line) + ")");
            return false;
        }
        return true;
    }

    // An expression's value from the symbols known so far (`early`: only
    // those defined above, as "*" and "=" need) or from all of them.
    std::optional<int64_t> evaluate(const Expression& e, int64_t line, std::optional<int64_t> dot,
                                    bool early) {
        return syntax::evaluate(e, line, dot, symbols_, early ? &early_uses_ : nullptr,
                                out_.diagnostics);
    }

    void first_pass(Statement& s) {
        for (const NameAt& label : s.labels) define(label, s.line, location_);
        ListedLine listed{s.line, std::nullopt, {}, std::nullopt};
        if (location_ && *location_ <= kAddressMask &&
            (!s.labels.empty() || s.kind == Kind::Instruction || s.kind == Kind::Data ||
             s.kind == Kind::Text))
            listed.address = static_cast<int32_t>(*location_);
        first_pass(s, listed);
        if (listed.address || listed.value) {
            s.listed = out_.listed.size();
            out_.listed.push_back(std::move(listed));
        }
    }

    void first_pass(Statement& s, ListedLine& listed) {
        if (s.broken && (s.kind == Kind::Origin || s.kind == Kind::Assign)) {
            if (s.kind == Kind::Origin) location_.reset();
            if (s.kind == Kind::Assign) define(s.assigned, s.line, std::nullopt);
            return;
        }
        switch (s.kind) {
            case Kind::Empty: break;
            case Kind::Origin: {
                const auto origin = evaluate(s.expression, s.line, location_, true);
                location_.reset();
                if (origin && (*origin < 0 || *origin > kAddressMask)) {
                    error(s.line, s.expression.column,
                          "the origin " + octal(*origin) + " lies outside memory (0000-017777)");
                } else if (origin) {
                    location_ = *origin;
                    past_end_reported_ = false;
                    listed.address = static_cast<int32_t>(*origin);
                }
                break;
            }
            case Kind::Assign: {
                const auto value = evaluate(s.expression, s.line, location_, true);
                if (define(s.assigned, s.line, value)) listed.value = value;
                break;
            }
            case Kind::Instruction:
            case Kind::Data: place_words(s, 1); break;
            case Kind::Text: place_words(s, s.text.size()); break;
        }
    }

    // Gives the statement's words their addresses; the first that cannot
    // have its address is reported, and then none of them is built. Past
    // the end of memory only the first word is reported, until an origin.
    void place_words(Statement& s, size_t count) {
        if (!location_) return;
        const int64_t first = *location_;
        *location_ += static_cast<int64_t>(count);
        for (int64_t at = first; at < *location_; ++at) {
            if (at > kAddressMask) {
                if (!past_end_reported_) {
                    error(s.line, s.column,
                          "the word at " + octal(at) +
                              " lies past the end of memory (017777), and so do those after it");
                }
                past_end_reported_ = true;
                return;
            }
            const auto [it, added] = placed_.try_emplace(static_cast<int32_t>(at), s.line);
            if (!added) {
                error(s.line, s.column,
                      "the address " + octal(at) + " is assembled twice (first at line " +
                          std::to_string(it->second) + ")");
                return;
            }
        }
        s.address = static_cast<int32_t>(first);
    }

    // The names that "*" and "=" used before their definition, now that
    // every definition is known.
    void report_early_uses() {
        for (const auto& [name, line, column] : early_uses_) {
            if (symbols_.contains(upper(name))) {
                error(line, column,
                      "'" + std::string(name) +
                          "' is defined further down; '*' and '=' can use only the names "
                          "defined above them");
            } else {
                error(line, column, "'" + std::string(name) + "' is not defined");
            }
        }
    }

    void second_pass(const Statement& s) {
        const int32_t address = *s.address;
        if (s.kind == Kind::Text) {
            for (size_t i = 0; i < s.text.size(); ++i)
                store(s, address + static_cast<int32_t>(i), static_cast<unsigned char>(s.text[i]));
            return;
        }
        std::optional<int32_t> word;
        if (s.kind == Kind::Data) {
            word = data_word(s);
        } else if (s.mnemonic->operand == OperandKind::None) {
            word = s.mnemonic->code;
        } else {
            const auto value = evaluate(s.expression, s.line, address, false);
            if (!value) return;
            if (s.mnemonic->operand == OperandKind::Count) {
                word = shift_word(s, *value);
            } else {
                word = reference_word(s, *value);
            }
        }
        if (word) store(s, address, *word);
    }

    void store(const Statement& s, int32_t address, int32_t word) {
        const auto index = static_cast<size_t>(address);
        out_.image[index] = word;
        out_.assembled.set(index);
        out_.listed[s.listed].words.push_back(word);
    }

    std::optional<int32_t> data_word(const Statement& s) {
        const auto value = evaluate(s.expression, s.line, *s.address, false);
        if (!value) return std::nullopt;
        if (*value < kWordMin || *value > kWordMax) {
            error(s.line, s.expression.column,
                  "the value " + std::to_string(*value) +
                      " does not fit in a memory word (-2147483648 to 2147483647)");
            return std::nullopt;
        }
        return static_cast<int32_t>(*value);
    }

    std::optional<int32_t> shift_word(const Statement& s, int64_t count) {
        if (count < 0 || count > kMaxShiftCount) {
            error(s.line, s.expression.column,
                  std::string(s.mnemonic->name) + " " + std::to_string(count) +
                      ": the count must be 0 to 15");
            return std::nullopt;
        }
        return s.mnemonic->code | static_cast<int32_t>(count);
    }

    std::optional<int32_t> reference_word(const Statement& s, int64_t target) {
        const std::string written = std::string(s.mnemonic->name) + (s.indirect ? " I " : " ") +
                                    (target < 0 ? std::to_string(target) : octal(target));
        if (target < 0 || target > kAddressMask) {
            error(s.line, s.expression.column,
                  written + ": the address lies outside memory (0000-017777)");
            return std::nullopt;
        }
        const auto word = encode_memory_reference(s.mnemonic->code, s.indirect,
                                                  static_cast<int32_t>(target), *s.address);
        if (!word) {
            error(s.line, s.expression.column,
                  written + ": the address is neither on " + reachable_pages(*s.address) +
                      " of the word after the instruction");
        }
        return word;
    }

    Assembly& out_;
    std::vector<Statement> statements_;
    SymbolTable symbols_;
    std::unordered_map<int32_t, int64_t> placed_;  // address -> the line of its word
    std::vector<EarlyUse> early_uses_;
    std::optional<int64_t> location_ = 0;  // none after a failed origin
    bool past_end_reported_ = false;
};

}  // namespace

Assembly assemble(std::string_view source) {
    Assembly out;
    Assembler(out).run(source);
    return out;
}

}  // namespace h112
