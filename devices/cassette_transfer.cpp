#include "devices/cassette_transfer.h"

#include <algorithm>
#include <vector>

#include "devices/devices.h"
#include "storage/save_words.h"

namespace h112 {

namespace {

constexpr int32_t kSaveAttempts = 5;

}  // namespace

int32_t recorded_start(int32_t upper_half, int32_t start_offset) {
    const int64_t base = upper_half == 1 ? kBankWords : 0;
    const int64_t start = base + start_offset;
    if (start >= 0 && start < kMemoryWords) return static_cast<int32_t>(start);
    // Past the end of memory or below its start: the offset within the
    // recorded bank.
    return static_cast<int32_t>(base) + (start_offset & kWordMask);
}

void cassette_load(Devices& d) {
    MachineState& s = d.state;
    WordFile& tape = d.word_file;
    const bool opened = tape.open(tape_file_name(d.cassette), FileMode::Read);
    if (opened) {
        // Missing header numbers read as 0, as do words missing at the end.
        int32_t upper_half = 0, start_offset = 0, spare = 0;
        tape.read_word(upper_half);
        tape.read_word(start_offset);
        // P in the upper bank overrides the recorded start.
        const int32_t start = s.P < kBankWords ? recorded_start(upper_half, start_offset) : s.P;
        tape.read_word(s.A);
        tape.read_word(spare);

        s.P = start;
        s.upper_bank = (s.P & kBankBit) ? 1 : 0;
        const int32_t count = std::clamp(s.A, 0, kMemoryWords - start);
        for (int32_t i = 0; i < count; ++i)
            tape.read_word(s.main_memory[static_cast<size_t>(start + i)]);
    }
    tape.close();  // also when the open failed: a transfer leaves the slot empty
    s.A = 0;
    if (opened) d.platform.play_sound("loaded.wav");
}

bool cassette_save(Devices& d) {
    MachineState& s = d.state;
    const int32_t asked = s.A == 0 ? kBankWords : s.A;
    const int32_t count = std::clamp(asked, 0, kMemoryWords - s.P);
    const int32_t offset = s.P & (kBankWords - 1);
    // The header's count is A as asked (a negative A saves no words and
    // says so), held at the end of memory.
    const int32_t recorded = std::min(asked, count);

    std::vector<int32_t> tape{s.P > kBankWords - 1 ? 1 : 0, offset, recorded, offset};
    tape.insert(tape.end(), s.main_memory.begin() + s.P, s.main_memory.begin() + s.P + count);

    for (;;) {
        const SaveResult saved =
            save_words(d.word_file, tape_file_name(d.cassette), tape, kSaveAttempts);
        if (saved.ok) break;
        // Giving up quits nothing: the panel stays set for the save.
        if (d.platform.report_failure("The tape could not be saved.\n" + saved.message, "Cancel") !=
            FailureChoice::Retry)
            return false;  // nothing changed; START tries again
    }
    s.A = 0;
    d.platform.play_sound("saved.wav");
    return true;
}

}  // namespace h112
