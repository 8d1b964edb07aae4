// The tape image of an assembly, as the front panel's SAVE writes a tape.
#include <span>

#include "asm/assembler.h"
#include "asm/instruction_table.h"
#include "storage/tape_image.h"

namespace h112 {

std::optional<std::vector<int32_t>> tape_image(const Assembly& a, std::string& error) {
    // Answered before the two searches below, which stop only at an assembled word and so need at
    // least one.
    if (a.assembled.none()) return tape_words(tape_header(0, 0), {});
    int32_t lowest = 0, highest = kMemoryWords - 1;
    while (!a.assembled.test(static_cast<size_t>(lowest))) ++lowest;
    while (!a.assembled.test(static_cast<size_t>(highest))) --highest;
    // Both ends count: words only at 0200 and 0210 (octal) give 9, since the tape holds one
    // unbroken stretch and the unassembled words between go out as a.image has them.
    const int32_t count = highest - lowest + 1;
    if (count > kTapeBankWords) {
        error = "the words span " + octal(lowest) + "-" + octal(highest) + ", " +
                std::to_string(count) + " words, more than the 4096 of a tape";
        return std::nullopt;
    }
    return tape_words(tape_header(lowest, count),
                      std::span<const int32_t>(a.image).subspan(static_cast<size_t>(lowest),
                                                                static_cast<size_t>(count)));
}

}  // namespace h112
