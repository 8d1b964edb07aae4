// A fresh machine on the headless backend, with its windows open, for tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "app/machine.h"
#include "panel/controls.h"
#include "panel/panel_geometry.h"
#include "panel/windows.h"
#include "platform/headless/headless_platform.h"

namespace h112::test {

struct TestMachine {
    HeadlessPlatform platform;
    Machine m{platform};
    MachineState& s = m.state;

    explicit TestMachine(bool with_windows = true) {
        if (with_windows) create_windows(m.panel);
    }

    // Stores `words` from `address` upward.
    void load(int32_t address, std::initializer_list<int32_t> words) {
        for (int32_t w : words) s.main_memory[static_cast<size_t>(address++)] = w;
    }

    WindowId panel() const { return m.panel.windows.panel; }
    WindowId display() const { return m.panel.windows.display; }

    // --- What the PanelWindow's lamps show ---

    bool lamp(int32_t x, int32_t y) const { return platform.lamp_lit(panel(), x, y); }
    bool bank_lamp() const { return lamp(kBankLampX, kLampRowY); }
    // The twelve bit lamps, as the bits they show.
    int32_t bit_lamps() const {
        int32_t value = 0;
        for (const BitButton& b : kBitButtons)
            if (lamp(b.lamp_x, kLampRowY)) value |= b.bit;
        return value;
    }
    // The whole lamp row, the bank lamp as the bit 010000.
    int32_t lamp_row() const { return bit_lamps() | (bank_lamp() ? 010000 : 0); }
    // The mode lamps above RN/STP, STORE, FETCH and LOAD.
    std::vector<bool> mode_lamps() const {
        std::vector<bool> lit;
        for (int32_t x : kModeLampX) lit.push_back(lamp(x, kModeLampsY));
        return lit;
    }
    bool selection_lamp(int32_t reg) const { return lamp(selection_lamp_x(reg), kSelectionLampsY); }
    int32_t run_lamp_halves() const {
        return int32_t{lamp(kRunLampX, kRunLampY1)} + int32_t{lamp(kRunLampX, kRunLampY2)};
    }
};

}  // namespace h112::test
