/*
 * Cuts one line of assembler source into tokens and words the errors for bytes that do not belong.
 * tokenize walks the line from left to right, picks a reader by the character at hand and moves on
 * to the end that reader gives back. The readers return a Fault instead of throwing, and the first
 * one stops the walk. The token list ends with an End token even after a fault, which the parser
 * relies on when it looks ahead. Token texts are views into the line, so the line must outlive its
 * tokens.
 */
#include "asm/lexer.h"

#include <cctype>

namespace h112::asm_detail {

namespace {

// Compares fixed ASCII ranges, so neither the locale nor a negative char can turn another byte
// into a letter.
bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_name_char(char c) {
    return is_letter(c) || is_digit(c) || c == '_';
}
bool is_printable(unsigned char c) {
    return c >= 0x20 && c <= 0x7e;
}

// A byte as error messages name it.
std::string byte_name(unsigned char c) {
    // The high and the low four bits each pick a hex digit: byte 0x1B has 1 and 11, giving "the
    // byte 0x1B".
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string("the byte 0x") + kHex[c >> 4] + kHex[c & 15];
}

// Returns `i` itself when no name character stands there. Digits count as name characters, so
// read_number uses it as well.
size_t name_end(std::string_view text, size_t i) {
    while (i < text.size() && is_name_char(text[i])) ++i;
    return i;
}

// Reads a number token starting at text[i]; the error, if any, names it.
std::optional<Fault> read_number(std::string_view text, size_t i, size_t& end, int64_t& value) {
    // Takes letters along with the digits, so 12AB is one faulty number and not the number 12
    // followed by a name.
    end = name_end(text, i);
    const std::string_view digits = text.substr(i, end - i);
    const auto column = static_cast<int64_t>(i + 1);
    // A lone 0 stays decimal, with the same value. 0200 is octal: 2, then 16, then 128.
    const bool is_octal = digits.size() > 1 && digits[0] == '0';
    const int64_t base = is_octal ? 8 : 10;
    value = 0;
    for (const char c : digits) {
        if (!is_digit(c)) return Fault{column, "'" + std::string(digits) + "' is not a number"};
        if (c - '0' >= base)
            return Fault{column, "'" + std::string(digits) + "': the digit " + c +
                                     " in an octal number (a leading 0 makes it octal)"};
        value = value * base + (c - '0');
        // Checked after each digit, so `value` is at most kMaxNumber before the next
        // multiplication and cannot overflow 64 bits however long the number is.
        if (value > kMaxNumber)
            return Fault{column, "'" + std::string(digits) + "' is too large a number"};
    }
    return std::nullopt;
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
    // An unclosed text is reported at its opening quote, a bad byte inside it at the byte's own
    // column.
    if (end == text.size())
        return Fault{static_cast<int64_t>(i + 1), "the text has no closing '\"'"};
    ++end;
    return std::nullopt;
}

// The end of a name that starts at text[i] with a letter: letters, digits
// and "_", and once a "." and a further such part (PRINT.LOOP, the full
// name of a local label).
size_t ordinary_name_end(std::string_view text, size_t i) {
    size_t end = name_end(text, i);
    // A "." without a letter after it is left for the next token. Just one further part is taken:
    // A.B.C gives A.B and then the local name .C.
    if (end + 1 < text.size() && text[end] == '.' && is_letter(text[end + 1]))
        end = name_end(text, end + 1);
    return end;
}

// A one-character operator, or End for none.
Tok operator_token(char c) {
    switch (c) {
        case '.': return Tok::Dot;
        case '+': return Tok::Plus;
        case '-': return Tok::Minus;
        case '*': return Tok::Star;
        case '/': return Tok::Slash;
        case '%': return Tok::Percent;
        case '&': return Tok::Amp;
        case '^': return Tok::Caret;
        case '|': return Tok::Pipe;
        case '~': return Tok::Tilde;
        case '(': return Tok::LParen;
        case ')': return Tok::RParen;
        case '=': return Tok::Equals;
        case ':': return Tok::Colon;
        // End doubles as "no operator"; tokenize turns it into a fault, so it is not stored as an
        // operator's kind.
        default: return Tok::End;
    }
}

}  // namespace

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool is_control(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7f;
}

std::string stray_byte(unsigned char c) {
    // The blank is outside this range; it falls through to the last message, as do a tab and the
    // bytes from 0x80 up.
    if (c > 0x20 && c < 0x7f) return std::string("unexpected '") + static_cast<char>(c) + "'";
    if (is_control(c)) return byte_name(c) + " is a control character, not text";
    return byte_name(c) + " may stand only in a comment";
}

std::optional<Fault> tokenize(std::string_view text, std::vector<Token>& tokens, size_t& comment) {
    std::optional<Fault> fault;
    size_t i = 0;
    comment = text.size();
    while (i < text.size() && !fault) {
        const char c = text[i];
        // A ";" inside a text or between single quotes does not get here, because those tokens are
        // consumed whole.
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
        const bool next_is_letter = i + 1 < text.size() && is_letter(text[i + 1]);
        if (is_letter(c)) {
            end = ordinary_name_end(text, i);
            t.kind = Tok::Name;
        } else if (c == '.' && next_is_letter) {
            end = name_end(text, i + 1);  // .LOOP, a local label
            t.kind = Tok::Name;
        } else if (c == '?' && next_is_letter) {
            // ?AGAIN#2, a macro's label as its expansion made it.
            end = name_end(text, i + 1);
            // Without a digit after it the "#" is not taken, and the next round reports it as a
            // stray byte.
            if (end + 1 < text.size() && text[end] == '#' && is_digit(text[end + 1])) {
                ++end;
                while (end < text.size() && is_digit(text[end])) ++end;
            }
            t.kind = Tok::Name;
        } else if (is_digit(c)) {
            t.kind = Tok::Number;
            fault = read_number(text, i, end, t.value);
        } else if (c == '\'') {
            // Looks just for the quote two places on, so ''' is the character ' itself. An
            // unclosed one gets 0 as `inner`, which is not printable.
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
        } else if ((c == '<' || c == '>') && i + 1 < text.size() && text[i + 1] == c) {
            t.kind = c == '<' ? Tok::ShiftLeft : Tok::ShiftRight;
            end = i + 2;
        } else {
            t.kind = operator_token(c);
            if (t.kind == Tok::End)
                fault = Fault{column, stray_byte(static_cast<unsigned char>(c))};
        }
        // Leaves before the push, so the faulty token is not in the list and an `end` past the
        // line is not used.
        if (fault) break;
        t.text = text.substr(i, end - i);
        tokens.push_back(t);
        i = end;
    }
    Token end_token;
    // After a fault the End token stands at the fault's column; otherwise at the comment, or one
    // past the line's end.
    end_token.column = fault ? fault->column : static_cast<int64_t>(i + 1);
    tokens.push_back(end_token);
    return fault;
}

}  // namespace h112::asm_detail
