// The assembler's lexer: the lines of a source, and the tokens of a line,
// each with the column it starts at, up to the comment. A fault (a byte that
// belongs nowhere, a number too large, a text without its closing quote)
// ends the line's tokens at its column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace h112::syntax {

// The largest number a source may write, 2^32 - 1.
inline constexpr int64_t kMaxNumber = 037777777777;

// A name in capitals, as the symbols keep it.
std::string upper(std::string_view text);

bool is_letter(char c);
bool is_digit(char c);
bool is_name_char(char c);
// Anything below a blank but a tab, and DEL.
bool is_control(unsigned char c);
// A blank or a printable ASCII character.
bool is_printable(unsigned char c);

// What an error message says of a byte that does not belong where it is.
std::string stray_byte(unsigned char c);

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

// Splits a line (without its line end) into tokens, up to the comment or
// the first fault; an End token follows the last of them, at the fault's
// column or past the last token. `comment` is where the comment starts, or
// the line's length.
std::optional<Fault> tokenize(std::string_view text, std::vector<Token>& tokens, size_t& comment);

}  // namespace h112::syntax
