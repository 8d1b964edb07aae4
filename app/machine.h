// The whole machine as one aggregate: the processor's state, the devices,
// the open-file slot, the windows and the platform they are drawn on. The
// program builds exactly one; each test builds its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cpu/machine_state.h"
#include "devices/cassette_unit.h"
#include "devices/display_text.h"
#include "devices/keyboard.h"
#include "panel/window_layout.h"
#include "panel/windows.h"
#include "platform/platform.h"
#include "storage/word_file.h"

namespace h112 {

struct Machine {
    explicit Machine(Platform& p) : platform(p) {}
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Platform& platform;

    MachineState state;
    Keyboard keyboard;
    DisplayText display;
    CassetteUnit cassette;
    WordFile word_file;  // the one slot shared by the memory image and the tapes

    WindowLayout layout = layout_preset(ScreenSize::Large);
    Windows windows;
    std::string menu_caption = kMenuCaption;

    int32_t event_loop_active = 0;  // the main event loop goes on while this is 1
    // 1 while START's single step executes: a printing instruction pumps
    // events, and the panel must not start another instruction inside it.
    int32_t step_in_progress = 0;

    // Called with every character the teletype prints (its 7-bit code), once
    // the printer delay has passed; empty in the windowed program.
    std::function<void(int32_t)> printer_output;
};

}  // namespace h112
