/*
 * Carries out the cassette operations on two paths: live, on the word file, and in replay, from
 * answers the journal gives back. Live reads and open attempts report their outcomes to the
 * journal, if there is one, and note_tape_slot then copies the file's state into the cassette
 * record. Replay leaves the word file alone and updates that record directly, so both paths must
 * ask and log in the same order.
 */
#include "devices/cassette.h"

#include <string>

#include "devices/devices.h"

namespace h112 {

namespace {

constexpr size_t kMaxNameLength = 254;

}  // namespace

void take_cassette_name(Devices& d, std::string_view field_text) {
    if (d.journal != nullptr && !d.replaying()) d.journal->cassette_named(field_text);
    CassetteUnit& c = d.cassette;
    // The cut comes before the dot is removed, so a name with a leading dot keeps at most 253
    // characters. ".DATA" becomes "DATA" with cassette_unmarked 0.
    c.cassette_name = std::string(field_text.substr(0, kMaxNameLength));
    if (c.cassette_name.starts_with('.')) {
        c.cassette_name.erase(0, 1);
        c.cassette_unmarked = 0;
    } else {
        c.cassette_unmarked = 1;
    }
}

void note_tape_slot(Devices& d) {
    CassetteUnit& c = d.cassette;
    const WordFile& f = d.word_file;
    c.tape_mode = !f.is_open()                 ? kTapeClosed
                  : f.mode() == FileMode::Read ? kTapeReading
                                               : kTapeWriting;
    c.tape_file = f.is_open() ? f.name() : std::string();
    c.tape_words = f.is_open() ? static_cast<int64_t>(f.words()) : 0;
}

bool cassette_read(Devices& d) {
    CassetteUnit& c = d.cassette;
    if (d.replaying()) {
        // A live read with no tape open is not logged, so replay must return here before asking
        // the journal for an answer it was never given.
        if (c.tape_mode == kTapeClosed) return false;
        const bool got = d.journal->replay_tape_read(d.state.A);
        if (got) ++c.tape_words;
        return got;
    }
    // Taken before the read, so that whether it is logged depends on the tape as the read began,
    // the same state replay tests.
    const bool was_open = d.word_file.is_open();
    const bool got = d.word_file.read_word(d.state.A);
    if (was_open && d.journal != nullptr) d.journal->tape_read(got, d.state.A);
    note_tape_slot(d);
    return got;
}

void cassette_write(Devices& d) {
    CassetteUnit& c = d.cassette;
    if (d.replaying()) {
        if (c.tape_mode == kTapeWriting) ++c.tape_words;
        return;
    }
    d.word_file.write_word(d.state.A);
    note_tape_slot(d);
}

void cassette_control(Devices& d, int32_t code) {
    if (d.replaying()) {
        // The tape as the recorded run left it: the open that succeeded then
        // succeeds again, without a look at the disk.
        CassetteUnit& c = d.cassette;
        const bool opens = code == kCassette || code == kCassetteOpenRead;
        if (!opens && code != kCassetteClose) return;
        // Only the two opens ask the journal; a close has no outcome and is not logged on the live
        // path either.
        if (opens && !d.journal->replay_tape_test()) return;
        c.tape_mode = code == kCassette ? kTapeWriting : opens ? kTapeReading : kTapeClosed;
        c.tape_file = opens ? tape_file_name(c) : std::string();
        c.tape_words = 0;
        return;
    }
    bool opened = false;
    switch (code) {
        case kCassette:
            opened = d.word_file.open(tape_file_name(d.cassette), FileMode::Write);
            break;
        case kCassetteOpenRead:
            opened = d.word_file.open(tape_file_name(d.cassette), FileMode::Read);
            break;
        case kCassetteClose: d.word_file.close(); break;
        // An unknown code leaves file, journal and record alone.
        default: return;
    }
    if (code != kCassetteClose && d.journal != nullptr) d.journal->tape_tested(opened);
    note_tape_slot(d);
}

bool cassette_marked(const Devices& d) {
    return d.cassette.cassette_unmarked == 0;
}

// Tests by opening the file for reading and closing it at once, so a tape found present leaves the
// slot closed. Replay clears the record to match.
bool cassette_present(Devices& d) {
    if (d.replaying()) {
        CassetteUnit& c = d.cassette;
        const bool present = d.journal->replay_tape_test();
        if (present) {
            c.tape_mode = kTapeClosed;
            c.tape_file.clear();
            c.tape_words = 0;
        }
        return present;
    }
    const bool present = d.word_file.open(tape_file_name(d.cassette), FileMode::Read);
    if (present) d.word_file.close();
    if (d.journal != nullptr) d.journal->tape_tested(present);
    note_tape_slot(d);
    return present;
}

}  // namespace h112
