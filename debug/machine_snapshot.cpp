/*
 * Copies the whole machine into a value, puts it back, flattens its numbers into a list of int64_t
 * and compares two snapshots. Numbers and texts are reached through the header's list templates,
 * processor fields before device fields, so a flat list has meaning only by position. Main memory
 * is not in those lists and is copied with the state or compared on its own.
 */
#include "debug/machine_snapshot.h"

#include <array>
#include <type_traits>
#include <utility>

namespace h112 {

namespace {

// Every number of the list, by name, in its order.
using Numbers = std::vector<std::pair<const char*, int64_t>>;

Numbers numbers_of(const MachineSnapshot& m) {
    Numbers all;
    auto add = [&all](const char* name, const auto& field) {
        all.emplace_back(name, static_cast<int64_t>(field));
    };
    for_each_state_number(m.state, add);
    for_each_device_number(m, add);
    return all;
}

// The pointers refer into `m`, so the array must not outlive the snapshot.
std::array<const std::string*, kDeviceTexts> texts_of(const MachineSnapshot& m) {
    std::array<const std::string*, kDeviceTexts> all{};
    for_each_device_text(
        m, [&all](int32_t i, const std::string& text) { all[static_cast<size_t>(i)] = &text; });
    return all;
}

}  // namespace

std::string device_text_name(int32_t index) {
    // A display line's index is below kDisplayRows, so the difference is negative and falls to the
    // default. Index kDisplayRows + 2 gives 2, the cassette's name.
    switch (index - kDisplayRows) {
        case 0: return "input_line";
        case 1: return "paste_pending";
        case 2: return "cassette_name";
        case 3: return "tape_file";
        default: return "display line " + std::to_string(index);
    }
}

MachineSnapshot take_snapshot(const MachineState& s, const Devices& d) {
    return {s, d.keyboard, d.display, d.cassette};
}

// Replaces the processor state and the three device records; the word file and the journal that
// Devices also carries are not touched here.
void restore_snapshot(const MachineSnapshot& from, MachineState& s, Devices& d) {
    s = from.state;
    d.keyboard = from.keyboard;
    d.display = from.display;
    d.cassette = from.cassette;
}

std::vector<int64_t> snapshot_numbers(const MachineSnapshot& m) {
    std::vector<int64_t> all;
    auto add = [&all](const char*, const auto& field) {
        all.push_back(static_cast<int64_t>(field));
    };
    for_each_state_number(m.state, add);
    for_each_device_number(m, add);
    return all;
}

// `numbers` must hold an entry for each field, in the order snapshot_numbers gives, since nothing
// checks its length. Main memory and the texts keep what they had.
void set_snapshot_numbers(MachineSnapshot& m, const std::vector<int64_t>& numbers) {
    size_t i = 0;
    auto set = [&](const char*, auto& field) {
        field = static_cast<std::remove_reference_t<decltype(field)>>(numbers[i++]);
    };
    for_each_state_number(m.state, set);
    for_each_device_number(m, set);
}

bool MachineSnapshot::operator==(const MachineSnapshot& other) const {
    if (state.main_memory != other.state.main_memory) return false;
    if (numbers_of(*this) != numbers_of(other)) return false;
    const auto a = texts_of(*this);
    const auto b = texts_of(other);
    for (size_t i = 0; i < a.size(); ++i) {
        if (*a[i] != *b[i]) return false;
    }
    return true;
}

std::string difference(const MachineSnapshot& want, const MachineSnapshot& got) {
    auto differ = [](const std::string& name, int64_t a, int64_t b) {
        return name + ": " + std::to_string(a) + ", not " + std::to_string(b);
    };
    const Numbers w = numbers_of(want);
    const Numbers g = numbers_of(got);
    // Both lists come from the same field list, so they have equal length and index i names the
    // same field in each. Numbers are checked before memory, and memory before texts, which
    // decides the difference reported when there are several.
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i].second != g[i].second) return differ(w[i].first, w[i].second, g[i].second);
    }
    const Memory& wm = want.state.main_memory;
    const Memory& gm = got.state.main_memory;
    for (size_t i = 0; i < wm.size(); ++i) {
        if (wm[i] != gm[i]) return differ("memory word " + std::to_string(i), wm[i], gm[i]);
    }
    const auto wt = texts_of(want);
    const auto gt = texts_of(got);
    for (size_t i = 0; i < wt.size(); ++i) {
        if (*wt[i] != *gt[i])
            return device_text_name(static_cast<int32_t>(i)) + ": '" + *wt[i] + "', not '" +
                   *gt[i] + "'";
    }
    return "";
}

}  // namespace h112
