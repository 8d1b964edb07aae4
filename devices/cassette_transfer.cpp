#include "devices/cassette_transfer.h"

#include <algorithm>
#include <vector>

#include "app/machine.h"
#include "panel/lamps.h"
#include "storage/save_words.h"

namespace h112 {

namespace {

constexpr int32_t kSaveAttempts = 5;

// A transfer ends the panel's mode and darkens its lamps.
void end_transfer(Machine& m) {
    m.state.A = 0;
    m.state.panel_mode = 0;
    erase_mode_lamps(m);
}

}  // namespace

int32_t recorded_start(int32_t upper_half, int32_t start_offset) {
    const int64_t base = upper_half == 1 ? kBankWords : 0;
    const int64_t start = base + start_offset;
    if (start >= 0 && start < kMemoryWords) return static_cast<int32_t>(start);
    // Past the end of memory or below its start: the offset within the
    // recorded bank.
    return static_cast<int32_t>(base) + (start_offset & kWordMask);
}

void cassette_load(Machine& m) {
    MachineState& s = m.state;
    WordFile& tape = m.word_file;
    const bool opened = tape.open(tape_file_name(m.cassette), FileMode::Read);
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
    end_transfer(m);
    if (opened) m.platform.play_sound("loaded.wav");
}

void cassette_save(Machine& m) {
    MachineState& s = m.state;
    const int32_t asked = s.A == 0 ? kBankWords : s.A;
    const int32_t count = std::clamp(asked, 0, kMemoryWords - s.P);
    const int32_t offset = s.P & (kBankWords - 1);
    // The header's count is A as asked (a negative A saves no words and
    // says so), held at the end of memory.
    const int32_t recorded = std::min(asked, count);

    std::vector<int32_t> tape{s.P > kBankWords - 1 ? 1 : 0, offset, recorded, offset};
    tape.insert(tape.end(), s.main_memory.begin() + s.P, s.main_memory.begin() + s.P + count);

    for (;;) {
        const SaveResult saved = save_words(m.word_file, tape_file_name(m.cassette), tape, kSaveAttempts);
        if (saved.ok) break;
        // Giving up quits nothing: the panel stays set for the save.
        if (m.platform.report_failure("The tape could not be saved.\n" + saved.message,
                                      "Cancel") != FailureChoice::Retry)
            return;  // nothing changed; START tries again
    }
    end_transfer(m);
    m.platform.play_sound("saved.wav");
}

}  // namespace h112
