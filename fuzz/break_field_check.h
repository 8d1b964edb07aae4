// The Break field's and the cassette name's check, the break_field fuzz
// target's.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace h112::fuzz {

// The input as the text of the Break field, and of the Cassette field: the
// address and the name each gets, through its window and called directly,
// are the models'.
std::string check_break_field(std::span<const uint8_t> input);

}  // namespace h112::fuzz
