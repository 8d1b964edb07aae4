/*
 * Moves whole blocks of words between memory and a tape. Loading reads the header first, settles
 * the start address from it and then copies words one by one; saving builds header and words in a
 * vector and hands them to save_words. The two panel transfers go through the shared file slot, so
 * they call note_tape_slot afterwards to keep the cassette unit's record true, and they clear A
 * once done. The strict loader takes its file and memory as arguments and touches no device state.
 */
#include "devices/cassette_transfer.h"

#include <algorithm>
#include <span>
#include <vector>

#include "devices/cassette.h"
#include "devices/devices.h"
#include "storage/save_words.h"
#include "storage/tape_image.h"

namespace h112 {

namespace {

// Tries within one call of save_words; each Retry by the operator grants as many again.
constexpr int32_t kSaveAttempts = 5;

}  // namespace

void cassette_load(Devices& d) {
    MachineState& s = d.state;
    WordFile& tape = d.word_file;
    const bool opened = tape.open(tape_file_name(d.cassette), FileMode::Read);
    if (opened) {
        // Missing header numbers read as 0, as do words missing at the end.
        const TapeHeader header = read_tape_header(tape);
        // P in the upper bank overrides the recorded start.
        const int32_t start = s.P < kBankWords ? recorded_start(header) : s.P;
        s.P = start;
        // Must follow the assignment to P, since the flag is derived from the new start.
        s.upper_bank = (s.P & kBankBit) ? 1 : 0;
        const int32_t count = words_to_load(start, header.count);
        for (int32_t i = 0; i < count; ++i)
            tape.read_word(s.main_memory[static_cast<size_t>(start + i)]);
    }
    tape.close();  // also when the open failed: a transfer leaves the slot empty
    note_tape_slot(d);
    s.A = 0;
    if (opened) d.platform.play_sound("loaded.wav");
}

std::optional<TapeBlock> load_whole_tape(WordFile& file, const std::string& name, Memory& memory,
                                         std::string& error) {
    if (!file.open(name, FileMode::Read)) {
        error = file.error();
        return std::nullopt;
    }
    const TapeHeader h = read_tape_header(file);
    // Held in 64 bits so that adding a huge count from the header below cannot overflow.
    const int64_t start = int64_t{h.upper_half == 1 ? kBankWords : 0} + h.start_offset;
    // The first failing check names the fault, so the order matters: missing numbers come before
    // their values are judged, and the start is known to be in memory before the block's end is.
    const auto fault = [&]() -> std::string {
        if (h.numbers < 4)
            return "the header holds " + std::to_string(h.numbers) +
                   " of its four numbers (bank, start, count, start)";
        if (h.upper_half != 0 && h.upper_half != 1)
            return "the header's first number is " + std::to_string(h.upper_half) +
                   ", not 0 (the lower bank) or 1 (the upper bank)";
        if (h.spare != h.start_offset)
            return "the header's second start " + std::to_string(h.spare) +
                   " differs from its first " + std::to_string(h.start_offset);
        if (start < 0 || start >= kMemoryWords)
            return "the header's start " + std::to_string(h.start_offset) + " in the " +
                   (h.upper_half == 1 ? "upper" : "lower") + " bank lies outside memory";
        if (h.count < 1) return "the header's count is " + std::to_string(h.count) + ": no words";
        if (start + h.count > kMemoryWords)
            return "the block of " + std::to_string(h.count) + " words from " +
                   std::to_string(start) + " passes the end of memory";
        return "";
    }();
    // Words go into a copy, so a tape that ends early leaves the caller's memory untouched.
    Memory loaded = memory;
    int32_t read = 0;
    if (fault.empty())
        while (read < h.count && file.read_word(loaded[static_cast<size_t>(start + read)])) ++read;
    file.close();
    if (!fault.empty() || read < h.count) {
        error = name + ": " +
                (fault.empty() ? "the tape ends after " + std::to_string(read) + " of its " +
                                     std::to_string(h.count) + " words"
                               : fault);
        return std::nullopt;
    }
    memory = loaded;
    return TapeBlock{static_cast<int32_t>(start), h.count};
}

bool cassette_save(Devices& d) {
    MachineState& s = d.state;
    const int32_t asked = s.A == 0 ? kBankWords : s.A;
    // Needs P no higher than kMemoryWords, or the clamp's bounds cross. With P ten words before
    // the end, A = 50 gives count 10 and recorded 10; A = -3 gives count 0 and recorded -3.
    const int32_t count = std::clamp(asked, 0, kMemoryWords - s.P);
    // The header's count is A as asked (a negative A saves no words and
    // says so), held at the end of memory.
    const int32_t recorded = std::min(asked, count);
    // Built once before the loop, so every retry writes the same words.
    const std::vector<int32_t> tape =
        tape_words(tape_header(s.P, recorded),
                   std::span<const int32_t>(s.main_memory)
                       .subspan(static_cast<size_t>(s.P), static_cast<size_t>(count)));

    for (;;) {
        const SaveResult saved =
            save_words(d.word_file, tape_file_name(d.cassette), tape, kSaveAttempts);
        // Noted before the result is looked at, because a failed save has used the slot too.
        note_tape_slot(d);
        if (saved.ok) break;
        // Giving up quits nothing: the panel stays set for the save.
        if (d.platform.report_failure("The tape could not be saved.\n" + saved.message, "Cancel") !=
            FailureChoice::Retry)
            return false;  // nothing changed; START tries again
    }
    // Cleared only after success: giving up must keep A, from which the next START takes its
    // count.
    s.A = 0;
    d.platform.play_sound("saved.wav");
    return true;
}

}  // namespace h112
