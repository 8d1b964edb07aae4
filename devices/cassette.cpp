#include "devices/cassette.h"

#include <string>

#include "devices/devices.h"

namespace h112 {

namespace {

constexpr size_t kMaxNameLength = 254;

}  // namespace

void take_cassette_name(Devices& d, std::string_view field_text) {
    CassetteUnit& c = d.cassette;
    c.cassette_name = std::string(field_text.substr(0, kMaxNameLength));
    if (c.cassette_name.starts_with('.')) {
        c.cassette_name.erase(0, 1);
        c.cassette_unmarked = 0;
    } else {
        c.cassette_unmarked = 1;
    }
}

bool cassette_read(Devices& d) {
    return d.word_file.read_word(d.state.A);
}

void cassette_write(Devices& d) {
    d.word_file.write_word(d.state.A);
}

void cassette_control(Devices& d, int32_t code) {
    switch (code) {
        case kCassette: d.word_file.open(tape_file_name(d.cassette), FileMode::Write); break;
        case kCassetteOpenRead: d.word_file.open(tape_file_name(d.cassette), FileMode::Read); break;
        case kCassetteClose: d.word_file.close(); break;
        default: break;
    }
}

bool cassette_marked(const Devices& d) {
    return d.cassette.cassette_unmarked == 0;
}

bool cassette_present(Devices& d) {
    if (!d.word_file.open(tape_file_name(d.cassette), FileMode::Read)) return false;
    d.word_file.close();
    return true;
}

}  // namespace h112
