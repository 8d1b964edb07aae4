// What the panel works on: its windows and their layout, and what it reaches
// outside itself — the registers and the processor (START steps and runs),
// the devices (M CLR, the tape transfers, the keys typed at the panel), the
// window system, and the program around it, which ends the event loop and
// starts the machine afresh for a new screen size.
#pragma once

#include <cstdint>
#include <string>

#include "cpu/machine_state.h"
#include "cpu/processor_hooks.h"
#include "devices/devices.h"
#include "panel/window_layout.h"
#include "panel/windows.h"
#include "platform/platform.h"

namespace h112 {

// What only the program around the panel can do.
class PanelHost {
  public:
    virtual ~PanelHost() = default;
    // A Close on one of the five main windows: the event loop ends when it
    // next looks; a run goes on until it stops.
    virtual void end_event_loop() = 0;
    // The machine's start-up values, the memory image, the lamps drawn.
    virtual void initialise_machine() = 0;
    // F12 in the PanelWindow: the Debugger window, where the program has one.
    virtual void open_debugger() {}
    // A LOAD from the panel has read the tape `tape_file` (the program's
    // Debugger window reads the program's names beside it).
    virtual void tape_loaded(const std::string& /*tape_file*/) {}
};

struct Panel {
    Panel(MachineState& s, Devices& d, ProcessorHooks& hooks, Platform& p, PanelHost& h)
        : state(s), devices(d), processor(hooks), platform(p), host(h) {}
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    Windows windows;  // the newest set
    WindowLayout layout = layout_preset(ScreenSize::Large);
    std::string menu_caption = kMenuCaption;
    // 1 while START's single step executes: a printing instruction pumps
    // events, and the panel must not start another instruction inside it.
    int32_t step_in_progress = 0;

    MachineState& state;
    Devices& devices;
    ProcessorHooks& processor;
    Platform& platform;
    PanelHost& host;
};

}  // namespace h112
