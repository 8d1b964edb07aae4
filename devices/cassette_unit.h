// The cassette tape unit's name and mark. Tapes are word files named after
// the cassette, in the working directory; the unit shares the machine's one
// open-file slot.
#pragma once

#include <cstdint>
#include <string>

namespace h112 {

inline constexpr const char* kDefaultCassetteName = "cassette";

struct CassetteUnit {
    std::string cassette_name = kDefaultCassetteName;  // at most 254 characters
    int32_t cassette_unmarked = 0;  // 1: the name was typed without a leading "."
};

}  // namespace h112
