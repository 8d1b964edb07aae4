// The assembler's tokens: a line of source cut into numbers, names,
// characters, texts and operators, each with the column it starts at, and
// the byte rules every line of a source keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace h112::asm_detail {

enum class Tok : uint8_t {
    Name,    // START, .LOOP (a local label), PRINT.LOOP, ?AGAIN#2 (a macro's label)
    Number,  // 0200, 128 or 'A'
    Text,    // "HELLO", with its quotes
    Dot,     // . alone: the current address
    Plus,
    Minus,
    Star,
    Slash,
    Percent,
    ShiftLeft,
    ShiftRight,
    Amp,
    Caret,
    Pipe,
    Tilde,
    LParen,
    RParen,
    Equals,
    Colon,
    End,
};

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

// The largest number a source may write: 037777777777.
inline constexpr int64_t kMaxNumber = 037777777777;

std::string upper(std::string_view text);

// Anything below a blank but a tab, and DEL.
bool is_control(unsigned char c);

// What an error message says of a byte that does not belong where it is.
std::string stray_byte(unsigned char c);

// Splits a line (without its line end) into tokens, up to the comment or
// the first fault; an End token follows the last of them. `comment` is
// where the comment starts, or the line's length.
std::optional<Fault> tokenize(std::string_view text, std::vector<Token>& tokens, size_t& comment);

}  // namespace h112::asm_detail
