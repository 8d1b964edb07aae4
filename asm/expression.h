// The assembler's expressions: a tree parsed from a line's tokens by
// precedence climbing, and its value.
//
// Operators, from the tightest binding down, as in C:
//   unary - + ~     -X  +X  ~X
//   * / %           multiply, divide, remainder
//   + -
//   << >>
//   &
//   ^
//   |
// and parentheses. + and - (unary minus too) are exact: a value, and every
// name's, stays within 2^40 in magnitude (beyond it is "the value is too
// large"), so a 32-bit sum or difference is never cut. The other operators
// work on 32-bit signed values, as the machine's words hold them: their
// operands are taken modulo 2^32, and their results wrap as the words do.
// Division truncates toward 0, and the remainder has the dividend's sign;
// -2147483648 / -1 is -2147483648 and its remainder 0; dividing by 0 is an
// error at the operator. A shift by 32 places or more leaves 0 (>> fills
// with the sign: -1 for a negative value), and >> is arithmetic. A shift by
// a negative count is an error.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/lexer.h"

namespace h112::asm_detail {

// Every value of an expression stays within this bound.
inline constexpr int64_t kValueBound = int64_t{1} << 40;

enum class Op : uint8_t {
    Number,  // a number or a character
    Dot,     // the current address
    Name,
    Negate,
    Identity,  // unary +
    Complement,
    Multiply,
    Divide,
    Remainder,
    Add,
    Subtract,
    ShiftLeft,
    ShiftRight,
    And,
    Xor,
    Or,
};

struct Node {
    Op op = Op::Number;
    int64_t value = 0;      // of a number
    std::string_view name;  // of a name, as written
    int64_t column = 0;     // of the operand, or of the operator
    int32_t left = -1;      // the operand of a unary operator, or the left one
    int32_t right = -1;
};

struct Expression {
    std::vector<Node> nodes;
    int32_t root = -1;
    int64_t column = 0;  // where it starts
};

// What the statement words are named: no label or symbol may be named like
// a mnemonic, I, TEXT, BLOCK or PAGE.
bool reserved(std::string_view name);
// "a mnemonic" or "reserved", for the messages.
std::string reserved_kind(std::string_view name);

// Parses the expression that starts at tokens[pos], leaving pos after it;
// `missing` is the message when there is none (empty: the generic one).
std::optional<Fault> parse_expression(const std::vector<Token>& tokens, size_t& pos, Expression& e,
                                      const std::string& missing);

// A name's value, or nullopt when it has none (the resolver reports why).
using Resolver = std::function<std::optional<int64_t>(const Node& name)>;

// The expression's value. Every name is resolved, so that each undefined
// one is reported; nullopt when one has no value or on a fault of the
// arithmetic (in `fault`: a division by zero, a value beyond the bound).
std::optional<int64_t> evaluate(const Expression& e, std::optional<int64_t> dot,
                                const Resolver& resolve, std::optional<Fault>& fault);

// Calls visit on each name of the expression, left to right.
void for_each_name(const Expression& e, const std::function<void(const Node&)>& visit);

}  // namespace h112::asm_detail
