#include "debug/device_log.h"

namespace h112 {

namespace {

// The texts of the devices, by number: the 20 display lines, the typed
// line, the paste still to be typed, the cassette's name.
constexpr int32_t kInputLine = kDisplayRows, kPastePending = kDisplayRows + 1,
                  kCassetteName = kDisplayRows + 2, kTexts = kDisplayRows + 3;

// Devices and DeviceState alike hold keyboard, display and cassette.
template <class Holder>
auto& text(Holder& h, int32_t which) {
    switch (which) {
        case kInputLine: return h.keyboard.input_line;
        case kPastePending: return h.keyboard.paste_pending;
        case kCassetteName: return h.cassette.cassette_name;
        default: return h.display.display_lines[static_cast<size_t>(which)];
    }
}

template <class Holder>
DeviceLog::Numbers numbers_of(const Holder& h) {
    return {h.keyboard.read_pos,         h.keyboard.line_ready, h.keyboard.paste_pos,
            h.display.cursor_x,          h.display.cursor_y,    h.display.cursor_line,
            h.cassette.cassette_unmarked};
}

template <class Holder>
void set_numbers(Holder& h, const DeviceLog::Numbers& n) {
    h.keyboard.read_pos = n.read_pos;
    h.keyboard.line_ready = n.line_ready;
    h.keyboard.paste_pos = n.paste_pos;
    h.display.cursor_x = n.cursor_x;
    h.display.cursor_y = n.cursor_y;
    h.display.cursor_line = n.cursor_line;
    h.cassette.cassette_unmarked = n.cassette_unmarked;
}

}  // namespace

void DeviceLog::reset(const Devices& d) {
    changes_.clear();
    seen_.keyboard = d.keyboard;
    seen_.display = d.display;
    seen_.cassette = d.cassette;
}

void DeviceLog::look(const Devices& d, uint64_t seq) {
    Change change{seq, numbers_of(seen_), {}};
    bool changed = change.numbers != numbers_of(d);
    for (int32_t which = 0; which < kTexts; ++which) {
        std::string& seen = text(seen_, which);
        const std::string& now = text(d, which);
        if (seen == now) continue;
        change.texts.emplace_back(which, seen);
        seen = now;
        changed = true;
    }
    if (!changed) return;
    set_numbers(seen_, numbers_of(d));
    // Two looks before the same instruction make one change, with the
    // older values.
    if (!changes_.empty() && changes_.back().seq == seq) {
        Change& last = changes_.back();
        for (auto& [which, old] : change.texts) {
            bool known = false;
            for (const auto& kept : last.texts) known = known || kept.first == which;
            if (!known) last.texts.emplace_back(which, std::move(old));
        }
        return;
    }
    changes_.push_back(std::move(change));
}

void DeviceLog::undo_after(Devices& d, uint64_t seq) {
    while (!changes_.empty() && changes_.back().seq > seq) {
        Change& change = changes_.back();
        set_numbers(d, change.numbers);
        set_numbers(seen_, change.numbers);
        for (auto& [which, old] : change.texts) {
            text(d, which) = old;
            text(seen_, which) = std::move(old);
        }
        changes_.pop_back();
    }
}

void DeviceLog::forget_up_to(uint64_t seq) {
    while (!changes_.empty() && changes_.front().seq <= seq) changes_.pop_front();
}

}  // namespace h112
