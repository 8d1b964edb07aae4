// The memory image: all 8192 words of main memory in a word file, kept in
// the working directory from one run of the program to the next.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "storage/save_words.h"
#include "storage/word_file.h"

namespace h112 {

inline constexpr const char* kMemoryImageName = "mainmem.112";
inline constexpr size_t kMemoryImageWords = 8192;  // all of main memory, word 0 first

using ImageWords = std::span<int32_t, kMemoryImageWords>;

// Reads `name` into memory word by word through the slot, unchanged and
// unchecked; the words after the last number found become 0, numbers after
// the 8192nd are ignored. A file that cannot be opened leaves memory as it
// was. Returns whether it was opened. The slot is empty afterwards (a tape
// file left open in it is closed).
bool load_memory_image(ImageWords memory, WordFile& file,
                       const std::string& name = kMemoryImageName);

// Writes all 8192 words to `name` through the slot, crash-safe: the words go
// to a new file beside it (FileMode::Replace), which replaces the old image
// only when every word is on the disk. A save that fails (the new file
// cannot be created, a word cannot be written, or the new file cannot be
// put in place) is tried again from the start, `attempts` times in all (at
// least once), with `pause` between two tries (20 ms); then the last failure
// is returned and the old image is kept. The slot is empty afterwards.
SaveResult save_memory_image(std::span<const int32_t, kMemoryImageWords> memory, WordFile& file,
                             const std::string& name = kMemoryImageName, int attempts = 5,
                             const RetryPause& pause = sleep_between_tries);

}  // namespace h112
