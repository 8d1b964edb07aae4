// What the assembler writes for the machine and the tools: the tape image,
// the diagnostics' lines, and the source file read in.
#include <span>
#include <string>

#include "asm/assembler.h"
#include "asm/instruction_table.h"
#include "platform/file.h"
#include "storage/tape_image.h"

namespace h112 {

// A diagnostic in the main file has an empty `d.file`, and `file` stands in for it. The `through`
// entries follow, one line each.
std::string format_diagnostic(std::string_view file, const Diagnostic& d) {
    std::string out = (d.file.empty() ? std::string(file) : d.file) + ":" + std::to_string(d.line) +
                      ":" + std::to_string(d.column) +
                      (d.severity == Severity::Error ? ": error: " : ": warning: ") + d.message;
    for (const std::string& level : d.through) out += "\n" + level;
    return out;
}

std::optional<std::vector<int32_t>> tape_image(const Assembly& a, Diagnostic& fault) {
    fault = Diagnostic{};
    // Must come before the two scans below, which stop only at an assembled word.
    if (a.assembled.none()) {
        fault.message =
            "nothing to write: the source assembles no word, and a tape holds at least one "
            "(--image writes a memory image of zeros)";
        return std::nullopt;
    }
    int32_t lowest = 0, highest = kMemoryWords - 1;
    while (!a.assembled.test(static_cast<size_t>(lowest))) ++lowest;
    while (!a.assembled.test(static_cast<size_t>(highest))) --highest;
    // Both ends count: 0200 to 0207 is 0207 - 0200 + 1 = 8 words.
    const int32_t count = highest - lowest + 1;
    if (count > kTapeBankWords) {
        fault.message = "the words span " + octal(lowest) + "-" + octal(highest) + ", " +
                        std::to_string(count) + " words, more than the 4096 of a tape";
        // The first word too far from the lowest: where the span grows too long.
        int32_t far = lowest + kTapeBankWords;
        while (!a.assembled.test(static_cast<size_t>(far))) ++far;
        // `far` is at most `highest`, which is assembled, so the scan above ends. The map gives
        // the source position of that word; for the main file `fault.file` stays empty.
        for (const MapWord& w : a.map.words) {
            if (w.address != far) continue;
            fault.line = w.line;
            fault.column = w.column;
            if (w.file > 0) fault.file = a.files[static_cast<size_t>(w.file)];
        }
        return std::nullopt;
    }
    // Addresses between the two ends that nothing was assembled at go onto the tape too, with what
    // the image holds there.
    return tape_words(tape_header(lowest, count),
                      std::span<const int32_t>(a.image).subspan(static_cast<size_t>(lowest),
                                                                static_cast<size_t>(count)));
}

// Passes on the message without its position; `error` is left as it was when a tape is made.
std::optional<std::vector<int32_t>> tape_image(const Assembly& a, std::string& error) {
    Diagnostic fault;
    auto tape = tape_image(a, fault);
    if (!tape) error = fault.message;
    return tape;
}

bool read_source(const std::string& name, std::string& text, std::string& error) {
    return read_whole_file(name, kMaxSourceBytes, "a source", text, error);
}

}  // namespace h112
