/*
 * Turns the tokens of one line into a Statement by looking at most one token ahead. Parser takes
 * the labels first, then lets the first remaining token decide the kind: "*", NAME =, a directive,
 * a mnemonic or else a data word. Each branch reads its operand and requires the End token after
 * it. The statement's kind is set before its operand is read, because the first pass still gives a
 * faulty line its address by that kind.
 */
#include "asm/parser.h"

namespace h112::asm_detail {

namespace {

constexpr std::string_view kText = "TEXT", kBlock = "BLOCK", kPage = "PAGE";

// Holds a reference to the token list, which must not change while it parses; the Token references
// taken below stay valid across next() for that reason.
class Parser {
  public:
    explicit Parser(const std::vector<Token>& tokens) : tokens_(tokens) {}

    std::optional<Fault> parse(Statement& s) {
        // Takes any number of labels: A: B: LDA X has two, and both go to the same address.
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
            return expression_to_end(s, "'*' needs the address of the origin");
        }
        // LDA =5 is a literal; any other NAME = EXPR defines a symbol.
        const Mnemonic* named = first.kind == Tok::Name ? find_mnemonic(first.text) : nullptr;
        // A mnemonic that takes no address also goes this way when "=" follows; whether the name
        // may be defined is decided later, in the assembler's define().
        if (first.kind == Tok::Name && peek(1).kind == Tok::Equals &&
            !(named && named->operand == OperandKind::Address)) {
            next();
            next();
            s.kind = Kind::Assign;
            s.assigned = {upper(first.text), first.text, first.column};
            return expression_to_end(s, "'" + std::string(first.text) + " =' needs a value");
        }
        if (first.kind == Tok::Name) {
            const std::string word = upper(first.text);
            if (word == kText) return text(s, first);
            if (word == kBlock) {
                next();
                s.kind = Kind::Block;
                return expression_to_end(
                    s, std::string(first.text) + " needs the number of words, as BLOCK 10");
            }
            if (word == kPage) {
                next();
                s.kind = Kind::Page;
                return at_end();
            }
            if (const Mnemonic* m = find_mnemonic(first.text)) {
                next();
                s.kind = Kind::Instruction;
                s.mnemonic = m;
                return operand(s, std::string(first.text));
            }
        }
        // Set before the checks below, so a line with a mistyped mnemonic still takes one word and
        // the addresses after it do not shift.
        s.kind = Kind::Data;
        if (first.kind == Tok::Name && !reserved(first.text)) {
            // A name followed by an operand reads as a mistyped mnemonic, or
            // before a mnemonic as a label without its colon.
            const Token& after = peek(1);
            // FOO LDA gets the hint about the colon, FOO 5 the plain message, and FOO+5 passes as
            // an expression.
            if (after.kind == Tok::Name && find_mnemonic(after.text))
                return Fault{first.column, "'" + std::string(first.text) +
                                               "' is not a mnemonic: a label needs a colon, as '" +
                                               std::string(first.text) + ":'"};
            if (after.kind == Tok::Name || after.kind == Tok::Number || after.kind == Tok::Dot)
                return Fault{first.column, "'" + std::string(first.text) + "' is not a mnemonic"};
        }
        return expression_to_end(s, "");
    }

  private:
    const Token& peek(size_t ahead = 0) const {
        // Looking past the end gives the last token, the End token, so callers need no bounds
        // check.
        return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)];
    }
    const Token& next() {
        const Token& t = peek();
        // Does not step over the last token, so repeated calls keep returning End.
        if (pos_ + 1 < tokens_.size()) ++pos_;
        return t;
    }

    std::optional<Fault> at_end() const {
        const Token& t = peek();
        if (t.kind == Tok::End) return std::nullopt;
        return Fault{t.column, "unexpected '" + std::string(t.text) + "'"};
    }

    std::optional<Fault> expression_to_end(Statement& s, const std::string& missing) {
        // parse_expression moves `pos_` past what it reads; at_end then refuses anything left
        // over.
        if (auto fault = parse_expression(tokens_, pos_, s.expression, missing)) return fault;
        return at_end();
    }

    std::optional<Fault> text(Statement& s, const Token& first) {
        next();
        s.kind = Kind::Text;
        if (peek().kind != Tok::Text)
            return Fault{peek().column, std::string(first.text) +
                                            " needs a text between double quotes, as \"HELLO\""};
        const Token& quoted = next();
        // The lexer delivers a Text token with both its quotes, so the size is at least 2: "HELLO"
        // has 7 characters and leaves 5, the first one column after the quote. "" leaves an empty
        // text.
        s.text = quoted.text.substr(1, quoted.text.size() - 2);
        s.text_column = quoted.column + 1;
        return at_end();
    }

    std::optional<Fault> operand(Statement& s, const std::string& spelled) {
        switch (s.mnemonic->operand) {
            case OperandKind::None:
                if (peek().kind != Tok::End)
                    return Fault{peek().column, spelled + " takes no operand"};
                return std::nullopt;
            case OperandKind::Count:
                return expression_to_end(s, spelled + " needs a count of 0 to 15");
            case OperandKind::Address: {
                std::string missing = spelled + " needs an address";
                if (peek().kind == Tok::Name && upper(peek().text) == kIndirectMark) {
                    missing = spelled + " " + std::string(next().text) + " needs an address";
                    s.indirect = true;
                }
                if (peek().kind == Tok::Equals) {
                    s.literal = true;
                    s.literal_column = next().column;
                    missing = spelled + (s.indirect ? " I" : "") + " = needs the literal's value";
                }
                return expression_to_end(s, missing);
            }
        }
        return std::nullopt;
    }

    const std::vector<Token>& tokens_;
    size_t pos_ = 0;
};

}  // namespace

std::optional<Fault> parse_statement(const std::vector<Token>& tokens, Statement& s) {
    return Parser(tokens).parse(s);
}

}  // namespace h112::asm_detail
