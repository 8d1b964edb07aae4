// The teletype keyboard's type-ahead line, and the text a paste is still
// typing into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace h112 {

inline constexpr int32_t kMaxInputLength = 254;

struct Keyboard {
    std::string input_line;  // characters typed and not yet discarded, at most 254
    int32_t read_pos = 0;    // how many of them the program has read
    int32_t line_ready = 0;  // 1: Enter was typed and its carriage return not yet read

    // Pasted text not yet typed: each character is typed only when the
    // program has read everything typed before it.
    std::string paste_pending;
    size_t paste_pos = 0;  // the next character of paste_pending to type
};

}  // namespace h112
