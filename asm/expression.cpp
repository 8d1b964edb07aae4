/*
 * Turns a line's tokens into a tree and computes the tree's value in a separate step, with the
 * current address and a name resolver that the caller supplies. parse_expression lets a Parser
 * append nodes, operands before their operator, so the last one added is the root and the links
 * are indices into the node vector. evaluate walks down from that root with an Evaluator and holds
 * the result to the bound. Names stay views of the token text, which must outlive the tree.
 */
#include "asm/expression.h"

#include <limits>

#include "asm/instruction_table.h"

namespace h112::asm_detail {

namespace {

// The statements that are no machine word; their names are reserved as the
// mnemonics are.
constexpr std::string_view kStatementWords[] = {"TEXT", "BLOCK", "PAGE"};

// How tightly a binary operator binds (0: the token is none).
int precedence(Tok t) {
    switch (t) {
        case Tok::Star:
        case Tok::Slash:
        case Tok::Percent: return 6;
        case Tok::Plus:
        case Tok::Minus: return 5;
        case Tok::ShiftLeft:
        case Tok::ShiftRight: return 4;
        case Tok::Amp: return 3;
        case Tok::Caret: return 2;
        case Tok::Pipe: return 1;
        default: return 0;
    }
}

Op binary_op(Tok t) {
    switch (t) {
        case Tok::Star: return Op::Multiply;
        case Tok::Slash: return Op::Divide;
        case Tok::Percent: return Op::Remainder;
        case Tok::Plus: return Op::Add;
        case Tok::Minus: return Op::Subtract;
        case Tok::ShiftLeft: return Op::ShiftLeft;
        case Tok::ShiftRight: return Op::ShiftRight;
        case Tok::Amp: return Op::And;
        case Tok::Caret: return Op::Xor;
        default: return Op::Or;
    }
}

// Recursive descent: binary() gets its operands from unary(), which calls primary(), and a
// parenthesis leads back to binary(). pos_ is the caller's own variable, so after a success it
// stands on the first token that is no part of the expression.
class Parser {
  public:
    Parser(const std::vector<Token>& tokens, size_t& pos, Expression& e)
        : tokens_(tokens), pos_(pos), e_(e) {}

    // For 2+3*4 at level 1, the 2 is read, '+' (level 5) is accepted, and binary(6) takes all of
    // 3*4 before the Add node is made. An operator below min_precedence stays unread for a caller
    // further up.
    std::optional<Fault> binary(int min_precedence, int32_t& out) {
        if (auto fault = unary(out)) return fault;
        for (;;) {
            const Token& op = peek();
            const int p = precedence(op.kind);
            if (p == 0 || p < min_precedence) return std::nullopt;
            next();
            int32_t right = -1;
            // p + 1 groups operators of one level from the left: in 10-4-3 the right side stops
            // before the second '-', which gives (10-4)-3 = 3 and not 9.
            if (auto fault = binary(p + 1, right)) return fault;
            out = add({binary_op(op.kind), 0, {}, op.column, out, right});
        }
    }

  private:
    // Past the end the last token is repeated, so the list must not be empty; next() stays on that
    // token too.
    const Token& peek() const { return tokens_[pos_ < tokens_.size() ? pos_ : tokens_.size() - 1]; }
    const Token& next() {
        const Token& t = peek();
        if (pos_ + 1 < tokens_.size()) ++pos_;
        return t;
    }
    int32_t add(Node n) {
        e_.nodes.push_back(n);
        return static_cast<int32_t>(e_.nodes.size() - 1);
    }

    static bool is_sign(Tok t) { return t == Tok::Minus || t == Tok::Plus || t == Tok::Tilde; }

    // A run of signs (a line may hold four thousand, ----1) is read in a
    // loop, and each applied to what follows it, the nearest first.
    std::optional<Fault> unary(int32_t& out) {
        std::vector<const Token*> signs;
        while (is_sign(peek().kind)) signs.push_back(&next());
        if (auto fault = primary(out)) return fault;
        // In -~5 the '~' node is made first and '-' then wraps it, so out ends on the outermost
        // sign and the value is -(-6) = 6.
        for (size_t i = signs.size(); i-- > 0;) {
            const Token& tok = *signs[i];
            const Op op = tok.kind == Tok::Minus  ? Op::Negate
                          : tok.kind == Tok::Plus ? Op::Identity
                                                  : Op::Complement;
            out = add({op, 0, {}, tok.column, out, -1});
        }
        return std::nullopt;
    }

    std::optional<Fault> primary(int32_t& out) {
        const Token& tok = next();
        switch (tok.kind) {
            case Tok::LParen: {
                // Level 1 admits every binary operator again inside the parentheses. They get no
                // node of their own, since the shape of the tree holds the grouping.
                if (auto fault = binary(1, out)) return fault;
                if (peek().kind != Tok::RParen)
                    return Fault{peek().column, "the '(' at column " + std::to_string(tok.column) +
                                                    " has no closing ')'"};
                next();
                return std::nullopt;
            }
            case Tok::Number:
                out = add({Op::Number, tok.value, {}, tok.column});
                return std::nullopt;
            case Tok::Dot: out = add({Op::Dot, 0, {}, tok.column}); return std::nullopt;
            case Tok::Name:
                if (reserved(tok.text))
                    return Fault{tok.column, "'" + std::string(tok.text) + "' is " +
                                                 reserved_kind(tok.text) + ", not a value"};
                out = add({Op::Name, 0, tok.text, tok.column});
                return std::nullopt;
            case Tok::End:
                return Fault{tok.column, "expected a number, a name, a character or '.'"};
            default:
                return Fault{tok.column, "expected a number, a name, a character or '.', not '" +
                                             std::string(tok.text) + "'"};
        }
    }

    const std::vector<Token>& tokens_;
    size_t& pos_;
    Expression& e_;
};

// A value as a 32-bit word holds it: modulo 2^32.
int32_t word(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

constexpr int32_t kWordMin = std::numeric_limits<int32_t>::min();

class Evaluator {
  public:
    Evaluator(const Expression& e, std::optional<int64_t> dot, const Resolver& resolve,
              std::optional<Fault>& fault)
        : e_(e), dot_(dot), resolve_(resolve), fault_(fault) {}

    std::optional<int64_t> value(int32_t index) {
        const Node& n = e_.nodes[static_cast<size_t>(index)];
        switch (n.op) {
            case Op::Number: return n.value;
            // Without a current address this gives nullopt and sets no fault, so the caller has to
            // tell that case apart.
            case Op::Dot: return dot_;
            case Op::Name: return resolve_(n);
            case Op::Negate:
            case Op::Identity:
            case Op::Complement: return signed_value(index);
            default: break;
        }
        // Both sides are evaluated before either is tested, so a name without a value on the left
        // does not keep those on the right from reaching the resolver.
        const auto a = value(n.left);
        const auto b = n.right >= 0 ? value(n.right) : std::optional<int64_t>(0);
        if (!a || !b || fault_) return std::nullopt;
        return apply(n, *a, *b);
    }

  private:
    static bool is_sign(Op op) {
        return op == Op::Negate || op == Op::Identity || op == Op::Complement;
    }

    // A run of signs is walked down to its operand in a loop and applied
    // on the way back, the innermost first.
    std::optional<int64_t> signed_value(int32_t index) {
        std::vector<int32_t> signs;
        while (is_sign(e_.nodes[static_cast<size_t>(index)].op)) {
            signs.push_back(index);
            index = e_.nodes[static_cast<size_t>(index)].left;
        }
        auto v = value(index);
        for (size_t i = signs.size(); v && !fault_ && i-- > 0;)
            v = apply(e_.nodes[static_cast<size_t>(signs[i])], *v, 0);
        if (!v || fault_) return std::nullopt;
        return v;
    }

    std::optional<int64_t> apply(const Node& n, int64_t a, int64_t b) {
        // Negate, Identity, Add and Subtract use the exact a and b; the others work on x and y,
        // except for the count of a shift. So 4294967295 + 1 is 4294967296, but 4294967295 & 255
        // is -1 & 255 = 255.
        const int32_t x = word(a), y = word(b);
        switch (n.op) {
            case Op::Negate: return -a;
            case Op::Identity: return a;
            case Op::Complement: return ~x;
            case Op::Multiply: return word(static_cast<int64_t>(x) * y);
            case Op::Divide:
            case Op::Remainder:
                if (y == 0) return fail(n, "division by zero");
                // The true quotient, 2147483648, does not fit in 32 bits, and C++ leaves both /
                // and % undefined for this pair.
                if (x == kWordMin && y == -1) return n.op == Op::Divide ? x : 0;
                return n.op == Op::Divide ? x / y : x % y;
            case Op::Add: return a + b;
            case Op::Subtract: return a - b;
            case Op::ShiftLeft:
            case Op::ShiftRight:
                // The count is tested uncut: 1 << 4294967296 gives 0, where y would be 0 and leave
                // 1.
                if (b < 0)
                    return fail(n, "a shift by " + std::to_string(b) +
                                       " places: the count must be 0 or more");
                // The 64-bit shift has room for all the bits before word() cuts them: 1 << 31
                // becomes -2147483648.
                if (n.op == Op::ShiftLeft) return b >= 32 ? 0 : word(int64_t{x} << b);
                return b >= 32 ? (x < 0 ? -1 : 0) : x >> b;
            case Op::And: return x & y;
            case Op::Xor: return x ^ y;
            default: return x | y;
        }
    }

    std::optional<int64_t> fail(const Node& n, std::string message) {
        fault_ = Fault{n.column, std::move(message)};
        return std::nullopt;
    }

    const Expression& e_;
    std::optional<int64_t> dot_;
    const Resolver& resolve_;
    std::optional<Fault>& fault_;
};

}  // namespace

bool reserved(std::string_view name) {
    if (is_reserved_name(name)) return true;
    const std::string capitals = upper(name);
    for (const std::string_view word : kStatementWords) {
        if (capitals == word) return true;
    }
    return false;
}

std::string reserved_kind(std::string_view name) {
    return find_mnemonic(name) ? "a mnemonic" : "reserved";
}

std::optional<Fault> parse_expression(const std::vector<Token>& tokens, size_t& pos, Expression& e,
                                      const std::string& missing) {
    e.column = tokens[pos].column;
    if (tokens[pos].kind == Tok::End && !missing.empty()) return Fault{e.column, missing};
    // New nodes go behind those already in e, so e should come in empty; otherwise for_each_name
    // would also visit the names of an earlier parse.
    return Parser(tokens, pos, e).binary(1, e.root);
}

std::optional<int64_t> evaluate(const Expression& e, std::optional<int64_t> dot,
                                const Resolver& resolve, std::optional<Fault>& fault) {
    // A fault left over from an earlier call would make every operator give up.
    fault.reset();
    const auto v = Evaluator(e, dot, resolve, fault).value(e.root);
    if (!v || fault) return std::nullopt;
    // Only the final value is tested; a sum on the way there may pass 2^40 and come back.
    if (*v > kValueBound || *v < -kValueBound) {
        fault = Fault{e.column, "the value is too large"};
        return std::nullopt;
    }
    return v;
}

void for_each_name(const Expression& e, const std::function<void(const Node&)>& visit) {
    // Names are added as they are read, so the order of the vector is left to right whatever the
    // shape of the tree.
    for (const Node& n : e.nodes) {
        if (n.op == Op::Name) visit(n);
    }
}

}  // namespace h112::asm_detail
