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

bool cassette_save(Devices& d) {
    MachineState& s = d.state;
    const int32_t asked = s.A == 0 ? kBankWords : s.A;
    const int32_t count = std::clamp(asked, 0, kMemoryWords - s.P);
    // The header's count is A as asked (a negative A saves no words and
    // says so), held at the end of memory.
    const int32_t recorded = std::min(asked, count);
    const std::vector<int32_t> tape =
        tape_words(tape_header(s.P, recorded),
                   std::span<const int32_t>(s.main_memory)
                       .subspan(static_cast<size_t>(s.P), static_cast<size_t>(count)));

    for (;;) {
        const SaveResult saved =
            save_words(d.word_file, tape_file_name(d.cassette), tape, kSaveAttempts);
        note_tape_slot(d);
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
