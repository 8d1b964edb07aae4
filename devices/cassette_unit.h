// The cassette tape unit's name and mark. Tapes are word files named after
// the cassette, in the working directory; the unit shares the machine's one
// open-file slot.
#pragma once

#include <cstdint>
#include <string>

namespace h112 {

inline constexpr const char* kDefaultCassetteName = "cassette";

// What the cassette unit holds in the machine's file slot, as the program
// sees it: which tape is open, how, and how far into it the program is.
inline constexpr int32_t kTapeClosed = 0, kTapeReading = 1, kTapeWriting = 2;

struct CassetteUnit {
    std::string cassette_name = kDefaultCassetteName;  // at most 254 characters
    int32_t cassette_unmarked = 0;  // 1: the name was typed without a leading "."

    int32_t tape_mode = kTapeClosed;  // kTapeClosed, kTapeReading or kTapeWriting
    std::string tape_file;            // the open tape's file name ("" when closed)
    int64_t tape_words = 0;           // numbers read from it or written to it so far
};

// The tape file: the cassette's name followed by ".112", with nothing in
// front, so it lies in the working directory.
inline std::string tape_file_name(const CassetteUnit& c) {
    return c.cassette_name + ".112";
}

}  // namespace h112
