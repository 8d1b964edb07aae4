// Writing a whole file of words crash-safely: the words go to a new file
// beside the named one, which takes its place only when every word is on
// the disk, so an interrupted save or a full disk keeps the old file.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "storage/word_file.h"

namespace h112 {

struct SaveResult {
    bool ok = true;
    std::string message;  // on failure: the file and the reason
};

// What a save does between two tries: sleep_between_tries waits 20 ms.
using RetryPause = std::function<void()>;
void sleep_between_tries();

// Writes `words` to `name` through the slot (FileMode::Replace). A save
// that fails (the new file cannot be created, a word cannot be written, or
// the new file cannot be put in place) is tried again from the start,
// `attempts` times in all (at least once), with `pause` between two tries;
// then the last failure is returned and the old file is kept. The slot is
// empty afterwards.
SaveResult save_words(WordFile& file, const std::string& name, std::span<const int32_t> words,
                      int attempts, const RetryPause& pause = sleep_between_tries);

}  // namespace h112
