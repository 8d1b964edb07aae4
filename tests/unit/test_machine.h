// A fresh machine on the headless backend, with its windows open, for tests.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "app/machine.h"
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
};

}  // namespace h112::test
