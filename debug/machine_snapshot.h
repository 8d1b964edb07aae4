// The whole machine at one instant, as a value: the registers, flags, memory
// and the panel and run settings beside them, the keyboard's typed line and
// position, the display's text and cursor, the cassette's name and mark and
// what the program has of its tape (open or not, how, how far). One
// list of the fields, by name, from which copying, comparing and naming a
// difference all follow, so that a field added to a device is seen by every
// part that keeps or compares the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cpu/machine_state.h"
#include "devices/cassette_unit.h"
#include "devices/devices.h"
#include "devices/display_text.h"
#include "devices/keyboard.h"

namespace h112 {

struct MachineSnapshot {
    MachineState state;
    Keyboard keyboard;
    DisplayText display;
    CassetteUnit cassette;

    bool operator==(const MachineSnapshot& other) const;
};

// The machine as it is now, and put back as it was.
MachineSnapshot take_snapshot(const MachineState& s, const Devices& d);
void restore_snapshot(const MachineSnapshot& from, MachineState& s, Devices& d);

// Every number of the list (the processor's, then the devices'), in its
// order, and a snapshot's numbers set from such a list.
std::vector<int64_t> snapshot_numbers(const MachineSnapshot& m);
void set_snapshot_numbers(MachineSnapshot& m, const std::vector<int64_t>& numbers);

// "" when the two are the same; otherwise the first field that differs, by
// name, with the wanted value first: "A: 5, not 7", "memory word 200: 3,
// not 4", "display line 19: 'HELLO', not 'HELL'".
std::string difference(const MachineSnapshot& want, const MachineSnapshot& got);

// --- The list of fields ----------------------------------------------------------

// The numbers of the processor's record, by name: f(name, field) for each.
template <class State, class F>
void for_each_state_number(State& s, F&& f) {
    f("A", s.A);
    f("P", s.P);
    f("W", s.W);
    f("carry", s.carry);
    f("upper_bank", s.upper_bank);
    f("running", s.running);
    f("run_in_progress", s.run_in_progress);
    f("panel_mode", s.panel_mode);
    f("selected_register", s.selected_register);
    f("break_address", s.break_address);
    f("instruction_counter", s.instruction_counter);
    f("lamp_refresh_interval", s.lamp_refresh_interval);
    f("print_delay", s.print_delay);
}

// The devices' numbers, by name: f(name, field) for each. A Holder is
// anything with the three devices by their names (Devices, MachineSnapshot).
template <class Holder, class F>
void for_each_device_number(Holder& h, F&& f) {
    f("read_pos", h.keyboard.read_pos);
    f("line_ready", h.keyboard.line_ready);
    f("paste_pos", h.keyboard.paste_pos);
    f("cursor_x", h.display.cursor_x);
    f("cursor_y", h.display.cursor_y);
    f("cursor_line", h.display.cursor_line);
    f("cassette_unmarked", h.cassette.cassette_unmarked);
    f("tape_mode", h.cassette.tape_mode);
    f("tape_words", h.cassette.tape_words);
}

// The devices' texts, each with its place in the list: f(index, text).
// The display's lines come first; device_text_name names each place.
inline constexpr int32_t kDeviceTexts = kDisplayRows + 4;
template <class Holder, class F>
void for_each_device_text(Holder& h, F&& f) {
    for (int32_t row = 0; row < kDisplayRows; ++row)
        f(row, h.display.display_lines[static_cast<size_t>(row)]);
    f(kDisplayRows, h.keyboard.input_line);
    f(kDisplayRows + 1, h.keyboard.paste_pending);
    f(kDisplayRows + 2, h.cassette.cassette_name);
    f(kDisplayRows + 3, h.cassette.tape_file);
}

// "display line 3", "input_line", "paste_pending", "cassette_name",
// "tape_file".
std::string device_text_name(int32_t index);

}  // namespace h112
