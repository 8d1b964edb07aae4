// The word reader's check, the word_reader fuzz target's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace h112::fuzz {

// The input as a word file: every number the reader reads is the model's,
// and past the last one every read finds nothing and gives 0. As a memory
// image it loads the first 8192 numbers (0 after the last); saved, it is
// exactly the written form of those words, and loads back the same. The
// image's round trip costs some 25,000 system calls (a save writes each
// number on its own, and every read past the end of a short image asks the
// file again), a hundred times the rest, so it is made only for the inputs
// whose length is a multiple of 8.
std::string check_word_reader(std::span<const uint8_t> input, const std::filesystem::path& dir);

}  // namespace h112::fuzz
