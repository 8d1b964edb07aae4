// The assembler's check, the assembler fuzz target's.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace h112::fuzz {

// The input as source: every diagnostic names a line of it and a column
// within that line (or just past its end), says something, and they come
// in order; a source that assembles gives, disassembled and assembled
// again, the same words.
std::string check_assembler(std::span<const uint8_t> input);

}  // namespace h112::fuzz
