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

// The tape file: the cassette's name followed by ".112", with nothing in
// front, so it lies in the working directory.
inline std::string tape_file_name(const CassetteUnit& c) {
    return c.cassette_name + ".112";
}

}  // namespace h112
