/*
 * Loads and saves main memory through a word file slot, leaving the retries to save_words.
 */
#include "storage/memory_image.h"

#include <cstdint>

namespace h112 {

bool load_memory_image(ImageWords memory, WordFile& file, const std::string& name) {
    const bool opened = file.open(name, FileMode::Read);
    if (opened) {
        for (int32_t& word : memory) file.read_word(word);
    }
    // Runs after a failed open too, so the slot is empty whatever happened.
    file.close();
    return opened;
}

SaveResult save_memory_image(std::span<const int32_t, kMemoryImageWords> memory, WordFile& file,
                             const std::string& name, int attempts, const RetryPause& pause) {
    return save_words(file, name, memory, attempts, pause);
}

}  // namespace h112
