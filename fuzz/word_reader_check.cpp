/*
 * Writes the input to a file in the given directory and reads it back with the word reader, number
 * by number, against the list the model makes of the same bytes. Inputs that go on to the memory
 * image pass through a load, a save and a second load, all with the one WordFile as slot, so each
 * stage needs it closed by the one before. The first disagreement ends the check with a message;
 * an empty string means that all agreed.
 */
#include "fuzz/word_reader_check.h"

#include <algorithm>
#include <vector>

#include "cpu/machine_state.h"
#include "fuzz/check_support.h"
#include "fuzz/models.h"
#include "storage/memory_image.h"
#include "storage/word_file.h"

namespace h112::fuzz {

namespace {

// What a read leaves in its target when it does not write it.
constexpr int32_t kUntouched = 0x5a5a5a5a;

std::string read_outcome(bool found, int32_t value) {
    return std::to_string(value) + (found ? " (found)" : " (not found)");
}

}  // namespace

std::string check_word_reader(std::span<const uint8_t> input, const std::filesystem::path& dir) {
    const std::string bytes(input.begin(), input.end());
    const std::string name = (dir / "words.112").string();
    if (!write_file(name, bytes)) return "cannot write " + name;
    const std::vector<int32_t> expected = model::word_file_numbers(bytes);

    WordFile file;
    if (!file.open(name, FileMode::Read)) return "open: " + file.error();
    // Three reads more than the model has numbers, so that the end is seen to hold when asked
    // again; an empty list still gets these three.
    for (size_t i = 0; i < expected.size() + 3; ++i) {
        const bool want_found = i < expected.size();
        const int32_t want = want_found ? expected[i] : 0;
        // Set afresh for each read: a reader that reports the end but leaves its target alone
        // fails here, since 0 is wanted.
        int32_t word = kUntouched;
        const bool found = file.read_word(word);
        if (found != want_found || word != want)
            return "read " + std::to_string(i + 1) + " gave " + read_outcome(found, word) +
                   ", the rules give " + read_outcome(want_found, want);
    }
    file.close();
    if (input.size() % 8 != 0) return {};

    Memory loaded;
    loaded.fill(kUntouched);
    if (!load_memory_image(loaded, file, name)) return "load_memory_image: " + file.error();
    for (size_t i = 0; i < loaded.size(); ++i) {
        const int32_t want = i < expected.size() ? expected[i] : 0;
        if (loaded[i] != want)
            return "the image's word " + std::to_string(i) + " is " + std::to_string(loaded[i]) +
                   ", the rules give " + std::to_string(want);
    }

    // A name of its own, so the save does not write over the input's file.
    const std::string saved_name = (dir / "saved.112").string();
    const SaveResult saved = save_memory_image(loaded, file, saved_name, 1, [] {});
    if (!saved.ok) return "save_memory_image: " + saved.message;
    if (file.is_open()) return "the slot holds a file after the save";
    std::string written;
    // Each word has a space on both sides, so two stand between neighbours: 5 and -3 give " 5  -3
    // ".
    for (const int32_t word : loaded) written += " " + std::to_string(word) + " ";
    const std::string on_disk = read_file(saved_name);
    if (on_disk != written) {
        // Both ends are passed because the lengths may differ; when one text is the start of the
        // other, the position is the shorter length.
        const auto differ =
            std::mismatch(on_disk.begin(), on_disk.end(), written.begin(), written.end());
        return "the saved image differs from the written form at byte " +
               std::to_string(differ.first - on_disk.begin()) + " of " +
               std::to_string(on_disk.size());
    }
    Memory reloaded;
    reloaded.fill(kUntouched);
    if (!load_memory_image(reloaded, file, saved_name)) return "reload: " + file.error();
    if (reloaded != loaded) {
        // The images were just found unequal, so the search stops at a real word and both
        // iterators can be read.
        const auto differ = std::mismatch(loaded.begin(), loaded.end(), reloaded.begin());
        return "the saved image loads back word " + std::to_string(differ.first - loaded.begin()) +
               " as " + std::to_string(*differ.second) + ", not " + std::to_string(*differ.first);
    }
    return {};
}

}  // namespace h112::fuzz
