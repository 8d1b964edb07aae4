#include "asm/lexer.h"

#include <cctype>

namespace h112::syntax {

namespace {

// A byte as error messages name it.
std::string byte_name(unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string("the byte 0x") + kHex[c >> 4] + kHex[c & 15];
}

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

}  // namespace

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

// What an error message says of a byte that does not belong where it is.
std::string stray_byte(unsigned char c) {
    if (c > 0x20 && c < 0x7f) return std::string("unexpected '") + static_cast<char>(c) + "'";
    if (is_control(c)) return byte_name(c) + " is a control character, not text";
    return byte_name(c) + " may stand only in a comment";
}

bool is_printable(unsigned char c) {
    return c >= 0x20 && c <= 0x7e;
}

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

}  // namespace h112::syntax
