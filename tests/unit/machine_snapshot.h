// The whole of what stepping back restores, copied out of a machine, and
// the first difference between two copies, named.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include "app/machine.h"

namespace h112::test {

struct Snapshot {
    MachineState state;
    Keyboard keyboard;
    DisplayText display;
    CassetteUnit cassette;
};

inline Snapshot snapshot(const Machine& m) {
    return {m.state, m.devices.keyboard, m.devices.display, m.devices.cassette};
}

// "" when the two are the same; otherwise what differs, as "A: 5, not 7"
// with the expected value first.
inline std::string difference(const Snapshot& want, const Snapshot& got) {
    const MachineState& w = want.state;
    const MachineState& g = got.state;
    using S = MachineState;
    const std::array<std::pair<const char*, int32_t S::*>, 13> registers{
        {{"A", &S::A},
         {"P", &S::P},
         {"W", &S::W},
         {"carry", &S::carry},
         {"upper_bank", &S::upper_bank},
         {"running", &S::running},
         {"run_in_progress", &S::run_in_progress},
         {"panel_mode", &S::panel_mode},
         {"selected_register", &S::selected_register},
         {"break_address", &S::break_address},
         {"instruction_counter", &S::instruction_counter},
         {"lamp_refresh_interval", &S::lamp_refresh_interval},
         {"print_delay", &S::print_delay}}};
    const std::array<std::tuple<const char*, int64_t, int64_t>, 7> devices{
        {{"read_pos", want.keyboard.read_pos, got.keyboard.read_pos},
         {"line_ready", want.keyboard.line_ready, got.keyboard.line_ready},
         {"paste_pos", static_cast<int64_t>(want.keyboard.paste_pos),
          static_cast<int64_t>(got.keyboard.paste_pos)},
         {"cursor_x", want.display.cursor_x, got.display.cursor_x},
         {"cursor_y", want.display.cursor_y, got.display.cursor_y},
         {"cursor_line", want.display.cursor_line, got.display.cursor_line},
         {"cassette_unmarked", want.cassette.cassette_unmarked, got.cassette.cassette_unmarked}}};
    auto differ = [](const char* name, int64_t a, int64_t b) {
        return std::string(name) + ": " + std::to_string(a) + ", not " + std::to_string(b);
    };
    for (const auto& [name, field] : registers) {
        if (w.*field != g.*field) return differ(name, w.*field, g.*field);
    }
    for (const auto& [name, a, b] : devices) {
        if (a != b) return differ(name, a, b);
    }
    for (size_t i = 0; i < w.main_memory.size(); ++i) {
        if (w.main_memory[i] != g.main_memory[i])
            return "memory word " + std::to_string(i) + ": " + std::to_string(w.main_memory[i]) +
                   ", not " + std::to_string(g.main_memory[i]);
    }
    const std::array<std::tuple<std::string, const std::string*, const std::string*>, 3> texts{{
        {"input_line", &want.keyboard.input_line, &got.keyboard.input_line},
        {"paste_pending", &want.keyboard.paste_pending, &got.keyboard.paste_pending},
        {"cassette_name", &want.cassette.cassette_name, &got.cassette.cassette_name},
    }};
    for (const auto& [name, a, b] : texts) {
        if (*a != *b) return name + ": '" + *a + "', not '" + *b + "'";
    }
    for (size_t i = 0; i < want.display.display_lines.size(); ++i) {
        if (want.display.display_lines[i] != got.display.display_lines[i])
            return "display line " + std::to_string(i) + ": '" + want.display.display_lines[i] +
                   "', not '" + got.display.display_lines[i] + "'";
    }
    return "";
}

}  // namespace h112::test
