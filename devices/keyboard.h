// The teletype keyboard's type-ahead line.
#pragma once

#include <cstdint>
#include <string>

namespace h112 {

struct Keyboard {
    std::string input_line;  // characters typed and not yet discarded, at most 254
    int32_t read_pos = 0;    // how many of them the program has read
    int32_t line_ready = 0;  // 1: Enter was typed and its carriage return not yet read
};

}  // namespace h112
