// The whole machine as one aggregate: the processor's state, the devices,
// the open-file slot, the windows and the platform they are drawn on. The
// program builds exactly one; each test builds its own.
#pragma once

#include <cstdint>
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
};

}  // namespace h112
