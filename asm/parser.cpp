#include "asm/parser.h"

#include <algorithm>
#include <utility>

namespace h112::syntax {

bool reserved(std::string_view name) {
    return is_reserved_name(name) || upper(name) == kTextStatement;
}

// What a reserved name is, for the messages.
std::string reserved_kind(std::string_view name) {
    return find_mnemonic(name) ? "a mnemonic" : "reserved";
}

namespace {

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

}  // namespace

std::optional<Fault> parse_statement(const std::vector<Token>& tokens, Statement& s) {
    return Parser(tokens).parse(s);
}

}  // namespace h112::syntax
