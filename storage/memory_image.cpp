#include "storage/memory_image.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace h112 {

namespace {
constexpr auto kRetryPause = std::chrono::milliseconds(20);
}  // namespace

bool load_memory_image(Memory& memory, WordFile& file, const std::string& name) {
    const bool opened = file.open(name, FileMode::Read);
    if (opened) {
        for (int32_t& word : memory) file.read_word(word);
    }
    file.close();
    return opened;
}

SaveResult save_memory_image(const Memory& memory, WordFile& file, const std::string& name,
                             int attempts) {
    std::string failure;
    for (int attempt = 0; attempt == 0 || attempt < attempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(kRetryPause);
        if (!file.open(name, FileMode::Replace)) {
            failure = file.error();
            continue;
        }
        for (const int32_t word : memory) file.write_word(word);
        if (file.close()) return {};
        failure = file.error();
    }
    file.close();
    return {false, failure};
}

}  // namespace h112
