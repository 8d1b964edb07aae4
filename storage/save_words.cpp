/*
 * Writes a word file as a whole, starting over after a failure until a try succeeds or the tries
 * run out.
 */
#include "storage/save_words.h"

#include <chrono>
#include <thread>

namespace h112 {

namespace {
constexpr auto kRetryPause = std::chrono::milliseconds(20);
}  // namespace

void sleep_between_tries() {
    std::this_thread::sleep_for(kRetryPause);
}

SaveResult save_words(WordFile& file, const std::string& name, std::span<const int32_t> words,
                      int attempts, const RetryPause& pause) {
    std::string failure;
    // The first try runs even when `attempts` is 0 or less.
    for (int attempt = 0; attempt == 0 || attempt < attempts; ++attempt) {
        if (attempt > 0) pause();
        if (!file.open(name, FileMode::Replace)) {
            failure = file.error();
            continue;
        }
        for (const int32_t word : words) file.write_word(word);
        // Only the result of close decides whether the save succeeded.
        if (file.close()) return {};
        failure = file.error();
    }
    file.close();
    return {false, failure};
}

}  // namespace h112
