/*
 * Converts between a block of memory and its tape form: builds the four-number header, and turns a
 * header read back into a start address and a word count that stay inside memory.
 */
#include "storage/tape_image.h"

#include <algorithm>

#include "storage/memory_image.h"

namespace h112 {

namespace {

constexpr int32_t kMemoryWords = static_cast<int32_t>(kMemoryImageWords);
constexpr int32_t kOffsetInBank = kTapeBankWords - 1;

}  // namespace

TapeHeader tape_header(int32_t start, int32_t count) {
    // The mask keeps the low 12 bits: 4200 gives offset 104, with 1 for the upper bank.
    const int32_t offset = start & kOffsetInBank;
    return {start > kTapeBankWords - 1 ? 1 : 0, offset, count, offset};
}

int32_t recorded_start(int32_t upper_half, int32_t start_offset) {
    const int64_t base = upper_half == 1 ? kTapeBankWords : 0;
    // Added in 64 bits, since a tape's offset may be any 32-bit number.
    const int64_t start = base + start_offset;
    if (start >= 0 && start < kMemoryWords) return static_cast<int32_t>(start);
    // Past the end of memory or below its start: the offset within the
    // recorded bank.
    return static_cast<int32_t>(base) + (start_offset & kOffsetInBank);
}

int32_t recorded_start(const TapeHeader& header) {
    return recorded_start(header.upper_half, header.start_offset);
}

int32_t words_to_load(int32_t start, int32_t count) {
    // `start` must not exceed 8192, or the clamp's bounds cross. From 8190, a count of 5 gives 2.
    return std::clamp(count, 0, kMemoryWords - start);
}

std::vector<int32_t> tape_words(const TapeHeader& header, std::span<const int32_t> words) {
    std::vector<int32_t> tape{header.upper_half, header.start_offset, header.count, header.spare};
    tape.insert(tape.end(), words.begin(), words.end());
    return tape;
}

TapeHeader read_tape_header(WordFile& tape) {
    TapeHeader h;
    for (int32_t* number : {&h.upper_half, &h.start_offset, &h.count, &h.spare})
        if (tape.read_word(*number)) ++h.numbers;
    return h;
}

}  // namespace h112
