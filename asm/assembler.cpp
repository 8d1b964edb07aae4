#include "asm/assembler.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

#include "asm/instruction_table.h"
#include "platform/file.h"
#include "storage/tape_image.h"

namespace h112 {

namespace {

// Every value an expression reaches stays within this bound: a number is at
// most 2^32 - 1 and a line holds fewer than 4096 terms, so no sum of terms
// within the bound can overflow 64 bits.
constexpr int64_t kValueBound = int64_t{1} << 40;
constexpr int64_t kMaxNumber = 037777777777;

constexpr int64_t kWordMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kWordMax = std::numeric_limits<int32_t>::max();

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_name_char(char c) {
    return is_letter(c) || is_digit(c) || c == '_';
}

bool is_control(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7f;
}

// A byte as error messages name it.
std::string byte_name(unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string("the byte 0x") + kHex[c >> 4] + kHex[c & 15];
}

// What an error message says of a byte that does not belong where it is.
std::string stray_byte(unsigned char c) {
    if (c > 0x20 && c < 0x7f) return std::string("unexpected '") + static_cast<char>(c) + "'";
    if (is_control(c)) return byte_name(c) + " is a control character, not text";
    return byte_name(c) + " may stand only in a comment";
}

// Calls visit(number, text) for each line of the source, without its line
// end (LF or CR LF).
template <class Visit>
void for_each_line(std::string_view source, Visit visit) {
    int64_t number = 0;
    size_t start = 0;
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string_view::npos) end = source.size();
        std::string_view text = source.substr(start, end - start);
        start = end + 1;
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        visit(++number, text);
    }
}

// --- Tokens of one line -------------------------------------------------------

enum class Tok : uint8_t { Name, Number, Text, Dot, Plus, Minus, Star, Equals, Colon, End };

struct Token {
    Tok kind = Tok::End;
    int64_t column = 0;     // 1-based
    std::string_view text;  // as written; a text with its quotes
    int64_t value = 0;      // of a number or a character
};

struct Fault {
    int64_t column;
    std::string message;
};

// Reads a number token starting at text[i]; the error, if any, names it.
std::optional<Fault> read_number(std::string_view text, size_t i, size_t& end, int64_t& value) {
    end = i;
    while (end < text.size() && is_name_char(text[end])) ++end;
    const std::string_view digits = text.substr(i, end - i);
    const auto column = static_cast<int64_t>(i + 1);
    const bool is_octal = digits.size() > 1 && digits[0] == '0';
    const int64_t base = is_octal ? 8 : 10;
    value = 0;
    for (const char c : digits) {
        if (!is_digit(c)) return Fault{column, "'" + std::string(digits) + "' is not a number"};
        if (c - '0' >= base)
            return Fault{column, "'" + std::string(digits) + "': the digit " + c +
                                     " in an octal number (a leading 0 makes it octal)"};
        value = value * base + (c - '0');
        if (value > kMaxNumber)
            return Fault{column, "'" + std::string(digits) + "' is too large a number"};
    }
    return std::nullopt;
}

bool is_printable(unsigned char c) {
    return c >= 0x20 && c <= 0x7e;
}

// Reads a text between double quotes starting at text[i].
std::optional<Fault> read_text(std::string_view text, size_t i, size_t& end) {
    for (end = i + 1; end < text.size() && text[end] != '"'; ++end) {
        const auto c = static_cast<unsigned char>(text[end]);
        if (!is_printable(c)) {
            return Fault{static_cast<int64_t>(end + 1),
                         byte_name(c) + " cannot stand in a text (printable ASCII only)"};
        }
    }
    if (end == text.size())
        return Fault{static_cast<int64_t>(i + 1), "the text has no closing '\"'"};
    ++end;
    return std::nullopt;
}

// Splits a line (without its line end) into tokens, up to the comment or
// the first fault; an End token follows the last of them. `comment` is
// where the comment starts, or the line's length.
std::optional<Fault> tokenize(std::string_view text, std::vector<Token>& tokens, size_t& comment) {
    std::optional<Fault> fault;
    size_t i = 0;
    comment = text.size();
    while (i < text.size() && !fault) {
        const char c = text[i];
        if (c == ';') {
            comment = i;
            break;
        }
        const auto column = static_cast<int64_t>(i + 1);
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        Token t;
        t.column = column;
        size_t end = i + 1;
        if (is_letter(c)) {
            while (end < text.size() && is_name_char(text[end])) ++end;
            t.kind = Tok::Name;
        } else if (is_digit(c)) {
            t.kind = Tok::Number;
            fault = read_number(text, i, end, t.value);
        } else if (c == '\'') {
            const bool closed = i + 2 < text.size() && text[i + 2] == '\'';
            const auto inner = static_cast<unsigned char>(closed ? text[i + 1] : 0);
            if (!closed || !is_printable(inner))
                fault =
                    Fault{column, "a character is one printable character between quotes, as 'A'"};
            t.kind = Tok::Number;
            t.value = inner;
            end = i + 3;
        } else if (c == '"') {
            t.kind = Tok::Text;
            fault = read_text(text, i, end);
        } else {
            switch (c) {
                case '.': t.kind = Tok::Dot; break;
                case '+': t.kind = Tok::Plus; break;
                case '-': t.kind = Tok::Minus; break;
                case '*': t.kind = Tok::Star; break;
                case '=': t.kind = Tok::Equals; break;
                case ':': t.kind = Tok::Colon; break;
                default: fault = Fault{column, stray_byte(static_cast<unsigned char>(c))};
            }
        }
        if (fault) break;
        t.text = text.substr(i, end - i);
        tokens.push_back(t);
        i = end;
    }
    Token end_token;
    end_token.column = fault ? fault->column : static_cast<int64_t>(i + 1);
    tokens.push_back(end_token);
    return fault;
}

// --- Statements -----------------------------------------------------------------

// A name or "." in an expression, added or subtracted.
struct Term {
    bool negative = false;
    bool dot = false;
    std::string_view name;  // as written
    int64_t column = 0;
};

// The numbers and characters of an expression are summed as it is parsed,
// within the bound (fewer than 4096 terms of at most 2^32 - 1 each).
struct Expression {
    int64_t constant = 0;
    std::vector<Term> terms;
    int64_t column = 0;
};

struct NameAt {
    std::string name;  // in capitals
    std::string_view spelled;
    int64_t column = 0;
};

enum class Kind : uint8_t { Empty, Origin, Assign, Instruction, Data, Text };

// TEXT "..." gives a word for each character, its code; it is the one
// statement that is not a machine word, and its name is reserved as the
// mnemonics are.
constexpr std::string_view kTextStatement = "TEXT";

bool reserved(std::string_view name) {
    return is_reserved_name(name) || upper(name) == kTextStatement;
}

// What a reserved name is, for the messages.
std::string reserved_kind(std::string_view name) {
    return find_mnemonic(name) ? "a mnemonic" : "reserved";
}

struct Statement {
    int64_t line = 0;
    std::vector<NameAt> labels;
    Kind kind = Kind::Empty;
    bool broken = false;  // the line had an error; its word, if any, is not built
    NameAt assigned;      // of NAME = EXPR
    int64_t column = 0;   // of the statement, after the labels
    const Mnemonic* mnemonic = nullptr;
    bool indirect = false;
    Expression expression;
    std::string_view text;           // of TEXT "...", between the quotes
    std::optional<int32_t> address;  // of its first word, set by the first pass
    size_t listed = 0;               // its entry in Assembly::listed
};

class Parser {
  public:
    explicit Parser(const std::vector<Token>& tokens) : tokens_(tokens) {}

    // Fills `s` from the tokens; the first fault ends the line.
    std::optional<Fault> parse(Statement& s) {
        while (peek().kind == Tok::Name && peek(1).kind == Tok::Colon) {
            const Token& t = next();
            next();
            s.labels.push_back({upper(t.text), t.text, t.column});
        }
        const Token& first = peek();
        s.column = first.column;
        if (first.kind == Tok::End) return std::nullopt;
        if (first.kind == Tok::Star) {
            next();
            s.kind = Kind::Origin;
            if (auto fault = expression(s.expression, "'*' needs the address of the origin"))
                return fault;
            return at_end();
        }
        if (first.kind == Tok::Name && peek(1).kind == Tok::Equals) {
            next();
            next();
            s.kind = Kind::Assign;
            s.assigned = {upper(first.text), first.text, first.column};
            if (auto fault =
                    expression(s.expression, "'" + std::string(first.text) + " =' needs a value"))
                return fault;
            return at_end();
        }
        if (first.kind == Tok::Name && upper(first.text) == kTextStatement) {
            next();
            s.kind = Kind::Text;
            if (peek().kind != Tok::Text)
                return Fault{
                    peek().column,
                    std::string(first.text) + " needs a text between double quotes, as \"HELLO\""};
            const std::string_view quoted = next().text;
            s.text = quoted.substr(1, quoted.size() - 2);
            return at_end();
        }
        if (first.kind == Tok::Name) {
            if (const Mnemonic* m = find_mnemonic(first.text)) {
                next();
                s.kind = Kind::Instruction;
                s.mnemonic = m;
                return operand(s, std::string(first.text));
            }
        }
        s.kind = Kind::Data;
        if (first.kind == Tok::Name && !reserved(first.text)) {
            // A name followed by an operand reads as a mistyped mnemonic.
            const Tok after = peek(1).kind;
            if (after == Tok::Name || after == Tok::Number || after == Tok::Dot)
                return Fault{first.column, "'" + std::string(first.text) + "' is not a mnemonic"};
        }
        if (auto fault = expression(s.expression, "")) return fault;
        return at_end();
    }

  private:
    const Token& peek(size_t ahead = 0) const {
        return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)];
    }
    const Token& next() {
        const Token& t = peek();
        if (pos_ + 1 < tokens_.size()) ++pos_;
        return t;
    }

    std::optional<Fault> at_end() const {
        const Token& t = peek();
        if (t.kind == Tok::End) return std::nullopt;
        return Fault{t.column, "unexpected '" + std::string(t.text) + "'"};
    }

    std::optional<Fault> operand(Statement& s, const std::string& spelled) {
        switch (s.mnemonic->operand) {
            case OperandKind::None:
                if (peek().kind != Tok::End)
                    return Fault{peek().column, spelled + " takes no operand"};
                return std::nullopt;
            case OperandKind::Count:
                if (auto fault = expression(s.expression, spelled + " needs a count of 0 to 15"))
                    return fault;
                return at_end();
            case OperandKind::Address: {
                std::string missing = spelled + " needs an address";
                if (peek().kind == Tok::Name && upper(peek().text) == kIndirectMark) {
                    missing = spelled + " " + std::string(next().text) + " needs an address";
                    s.indirect = true;
                }
                if (auto fault = expression(s.expression, missing)) return fault;
                return at_end();
            }
        }
        return std::nullopt;
    }

    // Parses an expression; `missing` is the message when there is none.
    std::optional<Fault> expression(Expression& e, const std::string& missing) {
        e.column = peek().column;
        if (peek().kind == Tok::End && !missing.empty()) return Fault{e.column, missing};
        if (auto fault = term(e, false)) return fault;
        while (peek().kind == Tok::Plus || peek().kind == Tok::Minus) {
            if (auto fault = term(e, next().kind == Tok::Minus)) return fault;
        }
        return std::nullopt;
    }

    std::optional<Fault> term(Expression& e, bool negative) {
        Term t;
        t.negative = negative;
        while (peek().kind == Tok::Minus) {
            next();
            t.negative = !t.negative;
        }
        const Token& tok = next();
        t.column = tok.column;
        switch (tok.kind) {
            case Tok::Number:
                e.constant += t.negative ? -tok.value : tok.value;
                return std::nullopt;
            case Tok::Dot: t.dot = true; break;
            case Tok::Name:
                if (reserved(tok.text))
                    return Fault{tok.column, "'" + std::string(tok.text) + "' is " +
                                                 reserved_kind(tok.text) + ", not a value"};
                t.name = tok.text;
                break;
            case Tok::End:
                return Fault{tok.column, "expected a number, a name, a character or '.'"};
            default:
                return Fault{tok.column, "expected a number, a name, a character or '.', not '" +
                                             std::string(tok.text) + "'"};
        }
        e.terms.push_back(std::move(t));
        return std::nullopt;
    }

    const std::vector<Token>& tokens_;
    size_t pos_ = 0;
};

// --- The two passes ---------------------------------------------------------------

struct SymbolEntry {
    std::optional<int64_t> value;  // none when its definition failed: no further errors
    int64_t line = 0;
};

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
        std::optional<Fault> parse_fault = Parser(tokens).parse(s);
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
    // those defined above, as "*" and "=" need) or from all of them; nullopt
    // after an error, or when it uses a name whose definition failed.
    std::optional<int64_t> evaluate(const Expression& e, int64_t line, std::optional<int64_t> dot,
                                    bool early) {
        int64_t sum = e.constant;
        bool ok = true;
        for (const Term& t : e.terms) {
            std::optional<int64_t> v;
            if (t.dot) {
                v = dot;
            } else if (const auto it = symbols_.find(upper(t.name)); it != symbols_.end()) {
                v = it->second.value;
            } else if (early) {
                early_uses_.push_back({t.name, line, t.column});
            } else {
                error(line, t.column, "'" + std::string(t.name) + "' is not defined");
            }
            if (!v) {
                ok = false;
                continue;
            }
            sum += t.negative ? -*v : *v;
        }
        if (!ok) return std::nullopt;
        if (sum > kValueBound || sum < -kValueBound) {
            error(line, e.column, "the value is too large");
            return std::nullopt;
        }
        return sum;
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

    struct EarlyUse {
        std::string_view name;
        int64_t line;
        int64_t column;
    };

    Assembly& out_;
    std::vector<Statement> statements_;
    std::map<std::string, SymbolEntry> symbols_;   // sorted, for the symbol table
    std::unordered_map<int32_t, int64_t> placed_;  // address -> the line of its word
    std::vector<EarlyUse> early_uses_;
    std::optional<int64_t> location_ = 0;  // none after a failed origin
    bool past_end_reported_ = false;
};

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

bool Assembly::has_errors() const {
    return std::any_of(diagnostics.begin(), diagnostics.end(),
                       [](const Diagnostic& d) { return d.severity == Severity::Error; });
}

Assembly assemble(std::string_view source) {
    Assembly out;
    Assembler(out).run(source);
    return out;
}

std::string format_diagnostic(std::string_view file, const Diagnostic& d) {
    return std::string(file) + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) +
           (d.severity == Severity::Error ? ": error: " : ": warning: ") + d.message;
}

std::string listing(const Assembly& a, std::string_view source) {
    std::string out = "  LINE  ADDR   WORD           SOURCE\n";
    auto entry = a.listed.begin();
    for_each_line(source, [&](int64_t number, std::string_view text) {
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

std::optional<std::vector<int32_t>> tape_image(const Assembly& a, std::string& error) {
    if (a.assembled.none()) return tape_words(tape_header(0, 0), {});
    int32_t lowest = 0, highest = kMemoryWords - 1;
    while (!a.assembled.test(static_cast<size_t>(lowest))) ++lowest;
    while (!a.assembled.test(static_cast<size_t>(highest))) --highest;
    const int32_t count = highest - lowest + 1;
    if (count > kTapeBankWords) {
        error = "the words span " + octal(lowest) + "-" + octal(highest) + ", " +
                std::to_string(count) + " words, more than the 4096 of a tape";
        return std::nullopt;
    }
    return tape_words(tape_header(lowest, count),
                      std::span<const int32_t>(a.image).subspan(static_cast<size_t>(lowest),
                                                                static_cast<size_t>(count)));
}

bool read_source(const std::string& name, std::string& text, std::string& error) {
    PlatformFile file;
    if (!file.open_read(name)) {
        error = file.error();
        return false;
    }
    text.clear();
    for (int byte = file.read_byte(); byte != PlatformFile::kEnd; byte = file.read_byte()) {
        if (text.size() == kMaxSourceBytes) {
            error = name + ": larger than the limit of " + std::to_string(kMaxSourceBytes >> 20) +
                    " MiB for a source";
            return false;
        }
        text += static_cast<char>(byte);
    }
    return true;
}

}  // namespace h112
