/*
 * Keeps an undo log for the keyboard, display and cassette by comparing the live devices with
 * seen_, a copy of what the last look found. look queues the old values of a difference under an
 * instruction number, undo_after pops them from the back into both the devices and seen_, and
 * forget_up_to trims the front. Both ends stop at the first entry out of range, so looks must come
 * with sequence numbers that do not decrease.
 */
#include "debug/device_log.h"

#include <type_traits>

#include "debug/machine_snapshot.h"

namespace h112 {

namespace {

// The texts and numbers are those of the machine's snapshot, in its order.
template <class Holder>
std::string& text(Holder& h, int32_t which) {
    // Stays null unless the list hands out `which`, so callers must pass 0 to kDeviceTexts - 1.
    std::string* found = nullptr;
    for_each_device_text(h, [&](int32_t i, std::string& t) {
        if (i == which) found = &t;
    });
    return *found;
}
template <class Holder>
const std::string& text(const Holder& h, int32_t which) {
    const std::string* found = nullptr;
    for_each_device_text(h, [&](int32_t i, const std::string& t) {
        if (i == which) found = &t;
    });
    return *found;
}

template <class Holder>
DeviceLog::Numbers numbers_of(const Holder& h) {
    DeviceLog::Numbers n;
    for_each_device_number(
        h, [&](const char*, const auto& field) { n.push_back(static_cast<int64_t>(field)); });
    return n;
}

template <class Holder>
void set_numbers(Holder& h, const DeviceLog::Numbers& n) {
    size_t i = 0;
    for_each_device_number(h, [&](const char*, auto& field) {
        field = static_cast<std::remove_reference_t<decltype(field)>>(n[i++]);
    });
}

}  // namespace

void DeviceLog::reset(const Devices& d) {
    changes_.clear();
    seen_.keyboard = d.keyboard;
    seen_.display = d.display;
    seen_.cassette = d.cassette;
}

void DeviceLog::look(const Devices& d, uint64_t seq) {
    // The old numbers are taken from seen_ here, before set_numbers below overwrites them.
    Change change{seq, numbers_of(seen_), {}};
    bool changed = change.numbers != numbers_of(d);
    for (int32_t which = 0; which < kDeviceTexts; ++which) {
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
        // The earlier change already holds the older numbers, so only texts it lacks are added. If
        // a line goes from "A" to "AB" to "ABC" over two looks at one seq, "A" stays the old text.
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
        // seen_ follows the devices back; otherwise the next look would log the undo itself as a
        // change.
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
