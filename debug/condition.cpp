/*
 * Turns the text typed for a breakpoint or watchpoint into something the debugger can use: an
 * address, a condition to test against the machine, and a hit count. The Parser reads a stretch of
 * the text by recursive descent and appends nodes to a vector, operands before their operator, so
 * the root is the last node. The Evaluator starts at that last node and recurses through the
 * operand indexes. An address is evaluated once, with no machine state and with faults reported as
 * errors. A condition keeps its nodes and is evaluated against whatever machine state is passed
 * in, with faults giving 0. A whole description is cut from its end backwards: hit count, then
 * condition, then address or range.
 */
#include "debug/condition.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace h112 {

namespace {

enum class Op : uint8_t {
    Number,
    Register,
    Memory,
    Negate,
    Identity,
    Complement,
    Not,
    Multiply,
    Divide,
    Remainder,
    Add,
    Subtract,
    ShiftLeft,
    ShiftRight,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Equal,
    NotEqual,
    And,
    Xor,
    Or,
    LogicalAnd,
    LogicalOr,
};

// The registers a condition can name. A Register node carries one of these as an integer in its
// value, and the evaluator casts it back.
enum class Reg : uint8_t { A, P, W, Carry, UpperBank };

// The largest number a condition or an address may write, as the assembler's.
constexpr int64_t kMaxNumber = 037777777777;
// How deep an expression may nest (parentheses, signs, operators): enough
// for any condition a person writes, and a bound on the evaluator's stack.
constexpr int32_t kMaxDepth = 200;

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_name_char(char c) {
    return is_letter(c) || is_digit(c) || c == '_';
}
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
// Ignores the case of ASCII letters, so "IF", "If" and "if" are one keyword and "a" names the
// register A.
bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

std::optional<Reg> register_named(std::string_view name) {
    if (same_word(name, "A")) return Reg::A;
    if (same_word(name, "P")) return Reg::P;
    if (same_word(name, "W")) return Reg::W;
    if (same_word(name, "carry")) return Reg::Carry;
    if (same_word(name, "upper_bank")) return Reg::UpperBank;
    return std::nullopt;
}

// A value as a 32-bit memory word holds it: modulo 2^32.
int32_t word(int64_t v) {
    // Going through unsigned types makes the reduction modulo 2^32: 4294967295 becomes -1 and
    // 2147483648 becomes -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
int64_t wrapping_add(int64_t a, int64_t b) {
    // Signed overflow is undefined in C++, so the sum is made unsigned, where it wraps modulo
    // 2^64.
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t wrapping_subtract(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// Writes a number with a leading 0, as the rest of the messages show addresses: 8 gives "010" and
// -8 gives "-010". Zero stays a single "0".
std::string octal(int64_t v) {
    if (v < 0) return "-" + octal(static_cast<int64_t>(0 - static_cast<uint64_t>(v)));
    std::string digits;
    auto u = static_cast<uint64_t>(v);
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + (u & 7)));
        u >>= 3;
    } while (u != 0);
    return v == 0 ? digits : "0" + digits;
}

// Indexes count from 0 inside this code and columns from 1 in messages, so the shift by one
// belongs here and callers pass plain indexes.
std::string at_column(size_t index, const std::string& reason) {
    return "column " + std::to_string(index + 1) + ": " + reason;
}

}  // namespace

// One step of a parsed expression. Nodes refer to each other by index in their shared vector, so
// the vector may grow and move while parsing without breaking a link.
struct Condition::Node {
    Op op = Op::Number;
    int64_t value = 0;  // Number: the value; Register: the Reg
    // Indexes of the operands, -1 where there is none. A sign or a memory word uses left alone; an
    // operand always has a lower index than its operator.
    int32_t left = -1, right = -1;
    size_t column = 0;  // where its operator or operand stands, from 0
};

namespace {

using Node = Condition::Node;

// The piece of text the parser is looking at. Its text is a view into the caller's string, not a
// copy. An End token has empty text and stands at the end of the part being read, so an error for
// "A +" points at column 4.
struct Token {
    enum Kind : uint8_t { End, Number, Name, Operator } kind = End;
    std::string_view text;
    int64_t value = 0;
    size_t at = 0;  // its index in the whole text
};

// Reads the expression in text[begin, end): a condition's (registers and
// memory words, numbers decimal unless they begin with 0) or an address's
// (neither, every number octal). Errors name the column in the whole text.
class Parser {
  public:
    // The names, nodes and error are held by reference and must outlive the parser. The nodes must
    // be empty at the start, because depths_ is filled in step with them and looked up by the same
    // index. The error must be empty too, since a failure doesn't overwrite one already there.
    Parser(std::string_view text, size_t begin, size_t end, bool address, const NameLookup& names,
           std::vector<Node>& nodes, std::string& error)
        : text_(text),
          i_(begin),
          end_(end),
          address_(address),
          names_(names),
          nodes_(nodes),
          error_(error) {}

    // Loads the first token, reads one expression from the loosest level, then insists that
    // nothing is left. The root's index isn't handed back: on success it is the last node, which
    // is where the callers look for it.
    bool parse() {
        if (!next()) return false;
        int32_t root = -1;
        if (!binary(1, root, 0)) return false;
        if (token_.kind != Token::End) {
            // A closing bracket here was not consumed by the call that read an opening one, so it
            // has no partner; it gets its own message rather than the one for a missing operator.
            if (token_.text == ")" || token_.text == "]")
                return fail(token_.at,
                            "'" + std::string(token_.text) + "' without its opening one");
            return fail(token_.at, "expected an operator, not '" + std::string(token_.text) + "'");
        }
        return true;
    }

  private:
    // Keeps the first error, the one nearest the cause, and returns false so that callers can
    // return its result directly.
    bool fail(size_t at, const std::string& reason) {
        if (error_.empty()) error_ = at_column(at, reason);
        return false;
    }

    // --- Tokens ---

    bool next() {
        while (i_ < end_ && is_blank(text_[i_])) ++i_;
        // The token is reset and its position set before its text is read, because number()
        // reports its errors at that position.
        token_ = Token{};
        token_.at = i_;
        if (i_ >= end_) return true;
        const char c = text_[i_];
        size_t j = i_ + 1;
        if (is_digit(c)) {
            while (j < end_ && is_name_char(text_[j])) ++j;
            // The run takes in letters and "_" as well, so "12ab" is reported whole as not being a
            // number instead of splitting into a number and a name.
            token_.kind = Token::Number;
            token_.text = text_.substr(i_, j - i_);
            if (!number(token_.text, token_.value)) return false;
        } else if (is_letter(c) || ((c == '.' || c == '?') && j < end_ && is_letter(text_[j]))) {
            j = name_end(c == '.' || c == '?' ? j : i_);
            // A name that begins with "?" may end in "#" and digits, as ?LOOP#3. The "#" is taken
            // only with a digit after it; otherwise it is left for the next token, which refuses
            // it.
            if (c == '?' && j + 1 < end_ && text_[j] == '#' && is_digit(text_[j + 1])) {
                ++j;
                while (j < end_ && is_digit(text_[j])) ++j;
            }
            token_.kind = Token::Name;
            token_.text = text_.substr(i_, j - i_);
        } else if (c == '\'') {
            if (i_ + 2 >= end_ || text_[i_ + 2] != '\'' || text_[i_ + 1] < 0x20 ||
                text_[i_ + 1] > 0x7e)
                return fail(i_, "a character is one printable character between quotes, as 'A'");
            token_.kind = Token::Number;
            // A character stands for its code, so 'A' is 65 in a condition and in an address
            // alike, whatever the base of written numbers.
            token_.value = static_cast<unsigned char>(text_[i_ + 1]);
            j = i_ + 3;
            token_.text = text_.substr(i_, 3);
        } else {
            static constexpr std::string_view kTwo[] = {
                "<<", ">>", "<=", ">=", "==", "!=", "&&", "||"};
            token_.kind = Token::Operator;
            for (const std::string_view two : kTwo) {
                // The two-character operators are tried before a single character is accepted, or
                // "<=" would be read as "<" and a stray "=". The test against end_ matters because
                // the text can go on past the part being parsed, and an operator must not reach
                // over that border.
                if (text_.substr(i_, 2) == two && i_ + 1 < end_) j = i_ + 2;
            }
            token_.text = text_.substr(i_, j - i_);
            if (j == i_ + 1 &&
                std::string_view("+-*/%~!<>&^|()[]").find(c) == std::string_view::npos) {
                if (c == '=') return fail(i_, "'=' compares nothing: write '==' to compare");
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x20 || byte > 0x7e) {
                    static constexpr char kHex[] = "0123456789ABCDEF";
                    return fail(i_, std::string("the byte 0x") + kHex[byte >> 4] + kHex[byte & 15] +
                                        " cannot stand in an expression");
                }
                return fail(i_, "'" + std::string(1, c) + "' cannot stand in an expression");
            }
        }
        i_ = j;
        return true;
    }

    // Letters, digits and "_", and once a "." and a further such part
    // (PRINT.LOOP, the full name of a local label).
    size_t name_end(size_t j) {
        while (j < end_ && is_name_char(text_[j])) ++j;
        // The "." is taken only with a letter after it, so in "LOOP..END" the name stops at LOOP.
        if (j + 1 < end_ && text_[j] == '.' && is_letter(text_[j + 1])) {
            ++j;
            while (j < end_ && is_name_char(text_[j])) ++j;
        }
        return j;
    }

    bool number(std::string_view digits, int64_t& value) {
        // The same digits differ by context: 10 is ten in a condition but eight in an address, and
        // 010 is eight in both. A lone "0" counts as decimal, which gives the same value.
        const bool octal = address_ || (digits.size() > 1 && digits[0] == '0');
        const int64_t base = octal ? 8 : 10;
        value = 0;
        for (const char c : digits) {
            if (!is_digit(c))
                return fail(token_.at, "'" + std::string(digits) + "' is not a number");
            if (c - '0' >= base)
                return fail(token_.at, "'" + std::string(digits) + "': the digit " +
                                           std::string(1, c) +
                                           (address_ ? " in an octal address (addresses are octal)"
                                                     : " in an octal number (a leading 0 makes it "
                                                       "octal)"));
            value = value * base + (c - '0');
            // Checked after each digit, so the value is at most 4294967295 before the next
            // multiplication and cannot overflow 64 bits however long the number is.
            if (value > kMaxNumber)
                return fail(token_.at, "'" + std::string(digits) + "' is too large a number");
        }
        return true;
    }

    bool is(std::string_view op) const {
        return token_.kind == Token::Operator && token_.text == op;
    }

    // --- The grammar ---

    // Adds a node, its depth one more than its deepest operand's; -1 (and
    // the error) when that is too deep to evaluate.
    int32_t make(const Node& n) {
        // The depth is that of the tree, which also grows along a chain of equal operators: 1+1+1
        // is 3 deep, so a sum of 200 numbers passes and one of 201 is refused. The evaluator
        // recurses once per level, and this bounds it.
        int32_t depth = 1;
        for (const int32_t child : {n.left, n.right}) {
            if (child >= 0) depth = std::max(depth, depths_[static_cast<size_t>(child)] + 1);
        }
        if (depth > kMaxDepth) {
            fail(n.column, "the expression nests more than " + std::to_string(kMaxDepth) + " deep");
            return -1;
        }
        // Both vectors grow together; a node added to one alone would give later nodes the wrong
        // depth.
        nodes_.push_back(n);
        depths_.push_back(depth);
        return static_cast<int32_t>(nodes_.size() - 1);
    }

    // The binary operator at precedence `level` (1 the loosest) the token
    // is, if any.
    static std::optional<Op> binary_op(const Token& t, int32_t level) {
        if (t.kind != Token::Operator) return std::nullopt;
        // Each operator with its level and node kind. The order is that of C, so == binds tighter
        // than &: 6 & 3 == 3 is 6 & (3 == 3), which is 0. A new level above 10 also needs
        // kTightest raised, or binary() would never ask for it.
        struct Entry {
            std::string_view text;
            int32_t level;
            Op op;
        };
        static constexpr Entry kOps[] = {
            {"||", 1, Op::LogicalOr},  {"&&", 2, Op::LogicalAnd},   {"|", 3, Op::Or},
            {"^", 4, Op::Xor},         {"&", 5, Op::And},           {"==", 6, Op::Equal},
            {"!=", 6, Op::NotEqual},   {"<", 7, Op::Less},          {"<=", 7, Op::LessEqual},
            {">", 7, Op::Greater},     {">=", 7, Op::GreaterEqual}, {"<<", 8, Op::ShiftLeft},
            {">>", 8, Op::ShiftRight}, {"+", 9, Op::Add},           {"-", 9, Op::Subtract},
            {"*", 10, Op::Multiply},   {"/", 10, Op::Divide},       {"%", 10, Op::Remainder},
        };
        for (const Entry& e : kOps) {
            if (e.text == t.text && e.level == level) return e.op;
        }
        return std::nullopt;
    }
    static constexpr int32_t kTightest = 10;

    // `nesting` counts the parentheses, brackets and signs around: the
    // parser's own depth.
    bool binary(int32_t level, int32_t& out, int32_t nesting) {
        if (level > kTightest) return unary(out, nesting);
        // Reads a tighter operand first, then folds in the operators of this level as they come.
        // The right side is read one level tighter, which makes equal operators group to the left:
        // 10-3-2 is (10-3)-2, or 5. In 2+3*4 the right side of + takes in 3*4 before the + node is
        // made, giving 14.
        if (!binary(level + 1, out, nesting)) return false;
        while (const std::optional<Op> op = binary_op(token_, level)) {
            Node n;
            n.op = *op;
            n.column = token_.at;
            if (!next()) return false;
            n.left = out;
            if (!binary(level + 1, n.right, nesting)) return false;
            out = make(n);
            if (out < 0) return false;
        }
        return true;
    }

    bool unary(int32_t& out, int32_t nesting) {
        // Parentheses leave no node behind, so the depth check in make() cannot see them. This
        // count bounds the parser's own recursion for input such as a long run of "(" or "-".
        if (nesting > kMaxDepth)
            return fail(token_.at,
                        "the expression nests more than " + std::to_string(kMaxDepth) + " deep");
        Node n;
        n.column = token_.at;
        if (is("-")) n.op = Op::Negate;
        if (is("+")) n.op = Op::Identity;
        if (is("~")) n.op = Op::Complement;
        if (is("!")) n.op = Op::Not;
        // Number is a new node's default kind, so finding it unchanged means that no sign was read
        // and the token begins an operand.
        if (n.op == Op::Number) return primary(out, nesting);
        if (!next() || !unary(n.left, nesting + 1)) return false;
        out = make(n);
        return out >= 0;
    }

    bool primary(int32_t& out, int32_t nesting) {
        const Token t = token_;
        Node n;
        n.column = t.at;
        switch (t.kind) {
            case Token::Number:
                n.value = t.value;
                // A node without operands has depth 1 and cannot fail the depth check, so the
                // result of make() goes untested here and for names.
                out = make(n);
                return next();
            case Token::Name: {
                // Registers are tried before the names, so in a condition A is the register even
                // when a label is called A. An address skips this step, and there A is looked up
                // as a name.
                if (!address_) {
                    if (const std::optional<Reg> r = register_named(t.text)) {
                        n.op = Op::Register;
                        n.value = static_cast<int64_t>(*r);
                        out = make(n);
                        return next();
                    }
                }
                std::optional<int64_t> value;
                // The lookup may be an empty function, and calling that would throw; every name is
                // then reported as unknown. A name found becomes a plain number now, so its value
                // is fixed at parsing.
                if (names_) value = names_(t.text);
                if (!value) {
                    const std::string what =
                        address_ ? "no label or constant" : "no register, label or constant";
                    return fail(t.at, "'" + std::string(t.text) + "' is " + what + " of that name");
                }
                n.value = *value;
                out = make(n);
                return next();
            }
            case Token::Operator:
                if (t.text == "(" || t.text == "[") {
                    const bool memory = t.text == "[";
                    if (memory && address_)
                        return fail(t.at, "a memory word '[...]' cannot stand in an address");
                    if (!next()) return false;
                    int32_t inner = -1;
                    if (!binary(1, inner, nesting + 1)) return false;
                    const std::string_view close = memory ? "]" : ")";
                    if (!is(close))
                        return fail(token_.at, "expected '" + std::string(close) +
                                                   "' to close the '" + std::string(t.text) +
                                                   "' at column " + std::to_string(t.at + 1));
                    if (memory) {
                        n.op = Op::Memory;
                        n.left = inner;
                        out = make(n);
                        if (out < 0) return false;
                    } else {
                        // Parentheses only steer the grouping: the inner node is passed on as it
                        // is and remains the last one made.
                        out = inner;
                    }
                    return next();
                }
                break;
            case Token::End: break;
        }
        const std::string expected = address_ ? "expected a number, a label, a character or '('"
                                              : "expected a number, a register, a label, a "
                                                "character, '[' or '('";
        if (t.kind == Token::End) return fail(t.at, expected);
        return fail(t.at, expected + ", not '" + std::string(t.text) + "'");
    }

    std::string_view text_;
    size_t i_, end_;
    bool address_;
    const NameLookup& names_;
    std::vector<Node>& nodes_;
    std::string& error_;
    Token token_;
    std::vector<int32_t> depths_;  // each node's depth, an operand's 1
};

// The value of node `index`. With `strict` (an address), a division by 0
// and a shift by a negative count are errors; in a condition they give 0.
class Evaluator {
  public:
    // A non-null `error` is what makes the evaluation strict. A null state makes registers and
    // memory words read as 0, which suits addresses because the parser refuses both there.
    Evaluator(const std::vector<Node>& nodes, const MachineState* s, std::string* error)
        : nodes_(nodes), s_(s), error_(error) {}

    int64_t value(int32_t index) {
        const Node& n = nodes_[static_cast<size_t>(index)];
        switch (n.op) {
            case Op::Number: return n.value;
            case Op::Register: return register_value(static_cast<Reg>(n.value));
            case Op::Memory: {
                const int64_t address = value(n.left);
                if (s_ == nullptr) return 0;
                // The mask wraps any address into memory, so a computed one can never index
                // outside the array: [-1] reads the word at kAddressMask.
                return s_->main_memory[static_cast<size_t>(static_cast<uint64_t>(address) &
                                                           static_cast<uint64_t>(kAddressMask))];
            }
            case Op::Negate: return wrapping_subtract(0, value(n.left));
            case Op::Identity: return value(n.left);
            // The operand is narrowed to 32 bits first and the result widened with its sign, so ~0
            // is -1 and ~037777777777 is 0.
            case Op::Complement: return ~word(value(n.left));
            case Op::Not: return value(n.left) == 0 ? 1 : 0;
            // The right side is evaluated only when the left does not settle the result. In an
            // address this also keeps a fault there from being raised: 1 || 1/0 is 1, without an
            // error.
            case Op::LogicalAnd: return value(n.left) != 0 && value(n.right) != 0 ? 1 : 0;
            case Op::LogicalOr: return value(n.left) != 0 || value(n.right) != 0 ? 1 : 0;
            default: break;
        }
        return apply(n, value(n.left), value(n.right));
    }

  private:
    int64_t register_value(Reg r) const {
        if (s_ == nullptr) return 0;
        switch (r) {
            case Reg::A: return s_->A;
            case Reg::P: return s_->P;
            case Reg::W: return s_->W;
            case Reg::Carry: return s_->carry;
            case Reg::UpperBank: return s_->upper_bank;
        }
        return 0;
    }

    // Returns 0 and lets the evaluation go on. A strict caller must therefore look at the error
    // before it uses the value, since 0 may be a proper result.
    int64_t fault(const Node& n, const std::string& reason) {
        if (error_ != nullptr && error_->empty()) *error_ = at_column(n.column, reason);
        return 0;
    }

    int64_t apply(const Node& n, int64_t a, int64_t b) {
        // Multiplication, division, the bitwise operators and the shifted value use these 32-bit
        // forms. Sums, differences and comparisons use the full 64 bits: 2147483647 + 1 >
        // 2147483647 is true, while 2147483647 * 2 is -2.
        const int32_t x = word(a), y = word(b);
        switch (n.op) {
            case Op::Multiply: return word(int64_t{x} * y);
            case Op::Divide:
            case Op::Remainder:
                if (y == 0) return fault(n, "division by zero");
                // The quotient 2147483648 does not fit in 32 bits and the division would be
                // undefined, so the wrapped quotient and a remainder of 0 are given directly.
                if (x == std::numeric_limits<int32_t>::min() && y == -1)
                    return n.op == Op::Divide ? x : 0;
                return n.op == Op::Divide ? x / y : x % y;
            case Op::Add: return wrapping_add(a, b);
            case Op::Subtract: return wrapping_subtract(a, b);
            case Op::ShiftLeft:
            case Op::ShiftRight:
                if (b < 0)
                    return fault(n, "a shift by " + std::to_string(b) +
                                        " places: the count must be 0 or more");
                // Shifting by 32 or more is undefined for a 32-bit value, so both directions
                // answer it themselves. To the left the bits move in an unsigned 64-bit value and
                // are then cut to a word: 1 << 31 is -2147483648. To the right the sign fills in:
                // -8 >> 1 is -4, and -8 >> 40 is -1.
                if (n.op == Op::ShiftLeft)
                    return b >= 32 ? 0
                                   : word(static_cast<int64_t>(uint64_t{static_cast<uint32_t>(x)}
                                                               << b));
                return b >= 32 ? (x < 0 ? -1 : 0) : x >> b;
            case Op::Less: return a < b ? 1 : 0;
            case Op::LessEqual: return a <= b ? 1 : 0;
            case Op::Greater: return a > b ? 1 : 0;
            case Op::GreaterEqual: return a >= b ? 1 : 0;
            case Op::Equal: return a == b ? 1 : 0;
            case Op::NotEqual: return a != b ? 1 : 0;
            case Op::And: return x & y;
            case Op::Xor: return x ^ y;
            case Op::Or: return x | y;
            default: return 0;
        }
    }

    const std::vector<Node>& nodes_;
    const MachineState* s_;
    std::string* error_;
};

// The bounds of text[begin, end) without its blanks.
void trim(std::string_view text, size_t& begin, size_t& end) {
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
}

std::optional<int32_t> address_in(std::string_view text, size_t begin, size_t end,
                                  const NameLookup& names, std::string& error) {
    error.clear();
    std::vector<Node> nodes;
    if (!Parser(text, begin, end, true, names, nodes, error).parse()) return std::nullopt;
    const int64_t v =
        Evaluator(nodes, nullptr, &error).value(static_cast<int32_t>(nodes.size() - 1));
    // Tested before the range: after a division by zero the value may be 0, which would pass as an
    // address.
    if (!error.empty()) return std::nullopt;
    if (v < 0 || v > kAddressMask) {
        // The blanks are cut off for the message alone; the parser skips them by itself.
        size_t b = begin, e = end;
        trim(text, b, e);
        error = "'" + std::string(text.substr(b, e - b)) + "' is " + octal(v) +
                ", outside memory (0 to 017777)";
        return std::nullopt;
    }
    return static_cast<int32_t>(v);
}

bool condition_in(std::string_view text, size_t begin, size_t end, const NameLookup& names,
                  std::vector<Node>& nodes, std::string& error) {
    error.clear();
    return Parser(text, begin, end, false, names, nodes, error).parse();
}

// Where the word `word` stands alone in text[begin, end), outside quotes and
// brackets: the first such place (or the last, with `last`), or npos.
size_t find_word(std::string_view text, size_t begin, size_t end, std::string_view word,
                 bool last) {
    // Quoted characters are stepped over whole, so that '(' in quotes does not count as nesting.
    // The word must have no letter, digit, "_" or "." on either side: "if" is not found in "gift"
    // or in "LOOP.if".
    size_t found = std::string_view::npos;
    int32_t nesting = 0;
    for (size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c == '\'' && i + 2 < end && text[i + 2] == '\'') {
            i += 2;
            continue;
        }
        if (c == '(' || c == '[') ++nesting;
        if (c == ')' || c == ']') --nesting;
        const bool starts = i == begin || !(is_name_char(text[i - 1]) || text[i - 1] == '.');
        if (nesting != 0 || !starts || i + word.size() > end) continue;
        const size_t after = i + word.size();
        if (!same_word(text.substr(i, word.size()), word)) continue;
        if (after < end && (is_name_char(text[after]) || text[after] == '.')) continue;
        found = i;
        if (!last) return found;
    }
    return found;
}

}  // namespace

std::optional<Condition> Condition::parse(std::string_view text, const NameLookup& names,
                                          std::string& error) {
    // Shared ownership lets the finished condition hold the nodes by pointer after this call
    // returns.
    auto nodes = std::make_shared<std::vector<Node>>();
    if (!condition_in(text, 0, text.size(), names, *nodes, error)) return std::nullopt;
    size_t begin = 0, end = text.size();
    trim(text, begin, end);
    Condition c;
    c.text_ = std::string(text.substr(begin, end - begin));
    c.nodes_ = std::move(nodes);
    return c;
}

int64_t Condition::value(const MachineState& s) const {
    // A condition without nodes, such as one made by default, has the value 0.
    if (!nodes_ || nodes_->empty()) return 0;
    // With no error string to fill, a division by zero or a negative shift count gives 0 silently:
    // 8 / 0 == 0 is true.
    return Evaluator(*nodes_, &s, nullptr).value(static_cast<int32_t>(nodes_->size() - 1));
}

std::optional<int32_t> parse_address(std::string_view text, const NameLookup& names,
                                     std::string& error) {
    return address_in(text, 0, text.size(), names, error);
}

// For "100..107 if A == 3 hits 5" the parts come off from the right: hits 5, then the condition A
// == 3, then the range from 64 to 71, its ends being octal. Each part is parsed in place within
// the whole text, so that error columns match what was typed. With no "hits" or "if" the
// description keeps its defaults for them.
std::optional<PointDescription> parse_point(std::string_view text, const NameLookup& names,
                                            bool range_allowed, std::string& error) {
    error.clear();
    PointDescription desc;
    size_t end = text.size();
    // "hits N" last.
    if (const size_t hits = find_word(text, 0, end, "hits", true); hits != std::string_view::npos) {
        // The last "hits" is the keyword, so in "hits hits 3" the first one is still read as a
        // label. All that follows must be the count, which is why a condition cannot come after
        // it.
        size_t b = hits + 4, e = end;
        trim(text, b, e);
        int64_t n = 0;
        bool digits = b < e;
        for (size_t i = b; i < e && digits; ++i) {
            digits = is_digit(text[i]);
            // The count is always decimal, even with a leading 0: "hits 010" means ten. The limit
            // is checked at each digit, so n cannot overflow.
            if (digits) n = n * 10 + (text[i] - '0');
            if (n > kMaxNumber) {
                error =
                    at_column(b, "'" + std::string(text.substr(b, e - b)) + "' is too many hits");
                return std::nullopt;
            }
        }
        if (!digits || n < 1) {
            error = at_column(b, "'hits' takes a number of hits, 1 or more, as 'hits 3'");
            return std::nullopt;
        }
        desc.hits = n;
        // What is left to read now ends before the keyword, so neither the condition nor the
        // address sees the count.
        end = hits;
    }
    // "if CONDITION" before it.
    size_t address_end = end;
    if (const size_t when = find_word(text, 0, end, "if", false); when != std::string_view::npos) {
        size_t b = when + 2, e = end;
        trim(text, b, e);
        if (b == e) {
            error = at_column(b, "a condition is expected after 'if'");
            return std::nullopt;
        }
        auto nodes = std::make_shared<std::vector<Node>>();
        if (!condition_in(text, b, e, names, *nodes, error)) return std::nullopt;
        desc.condition = std::string(text.substr(b, e - b));
        Condition parsed;
        parsed.text_ = desc.condition;
        parsed.nodes_ = std::move(nodes);
        desc.when = std::make_shared<const Condition>(std::move(parsed));
        address_end = when;
    }
    size_t b = 0, e = address_end;
    trim(text, b, e);
    if (b == e) {
        error = at_column(b, "an address is expected");
        return std::nullopt;
    }
    // The dots are searched for in the address part alone, after the condition has been cut off.
    const size_t dots = text.substr(b, e - b).find("..");
    size_t first_end = dots == std::string_view::npos ? e : b + dots;
    const std::optional<int32_t> first = address_in(text, b, first_end, names, error);
    if (!first) return std::nullopt;
    // A single address is a range of one word, so first and last are always both set.
    desc.first = desc.last = *first;
    if (dots != std::string_view::npos) {
        if (!range_allowed) {
            error = at_column(first_end, "a range of words is for watchpoints only");
            return std::nullopt;
        }
        size_t lb = first_end + 2, le = e;
        trim(text, lb, le);
        if (lb == le) {
            error = at_column(lb, "the range's last address is expected after '..'");
            return std::nullopt;
        }
        const std::optional<int32_t> last = address_in(text, lb, le, names, error);
        if (!last) return std::nullopt;
        // Equal ends are allowed and watch one word; a range running backwards is refused instead
        // of being swapped.
        if (*last < *first) {
            error = at_column(
                lb, "the range ends at " + octal(*last) + ", before it begins at " + octal(*first));
            return std::nullopt;
        }
        desc.last = *last;
    }
    return desc;
}

}  // namespace h112
