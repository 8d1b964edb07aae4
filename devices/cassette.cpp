#include "devices/cassette.h"

#include <string>

#include "app/machine.h"
#include "panel/controls.h"

namespace h112 {

namespace {

constexpr size_t kMaxNameLength = 254;

}  // namespace

void handle_cassette_event(Machine& m, const WindowEvent& e) {
    switch (e.kind) {
        case EventKind::Close: m.event_loop_active = 0; break;
        case EventKind::Control:
            if (e.value == kCassetteFieldId)
                take_cassette_name(m, m.platform.field_text(m.windows.cassette, kCassetteFieldId));
            break;
        case EventKind::MenuPick:
        case EventKind::Char:
        case EventKind::KeyDown:
        case EventKind::Paste: break;
    }
}

void take_cassette_name(Machine& m, std::string_view field_text) {
    CassetteUnit& c = m.cassette;
    c.cassette_name = std::string(field_text.substr(0, kMaxNameLength));
    if (c.cassette_name.starts_with('.')) {
        c.cassette_name.erase(0, 1);
        c.cassette_unmarked = 0;
    } else {
        c.cassette_unmarked = 1;
    }
}

bool cassette_read(Machine& m) {
    return m.word_file.read_word(m.state.A);
}

void cassette_write(Machine& m) {
    m.word_file.write_word(m.state.A);
}

void cassette_control(Machine& m, int32_t code) {
    switch (code) {
        case kCassette: m.word_file.open(tape_file_name(m.cassette), FileMode::Write); break;
        case kCassetteOpenRead: m.word_file.open(tape_file_name(m.cassette), FileMode::Read); break;
        case kCassetteClose: m.word_file.close(); break;
        default: break;
    }
}

bool cassette_marked(const Machine& m) {
    return m.cassette.cassette_unmarked == 0;
}

bool cassette_present(Machine& m) {
    if (!m.word_file.open(tape_file_name(m.cassette), FileMode::Read)) return false;
    m.word_file.close();
    return true;
}

}  // namespace h112
