// The whole machine as one aggregate: the processor's state, the word-file
// slot, the devices, the panel with its windows, and the platform they are
// drawn on. The program builds exactly one; each test builds its own.
//
// The machine is where the parts meet: it gives the processor its hooks
// (the devices for an I/O instruction, the panel's lamps, the platform's
// events) and the panel what only the program can do (end the event loop,
// start the machine afresh).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "cpu/machine_state.h"
#include "cpu/predecoded.h"
#include "cpu/processor_hooks.h"
#include "debug/debugger.h"
#include "devices/devices.h"
#include "panel/panel.h"
#include "platform/platform.h"
#include "storage/word_file.h"

namespace h112 {

class Machine final : public ProcessorHooks, public PanelHost {
  public:
    explicit Machine(Platform& p);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Platform& platform;
    MachineState state;
    WordFile word_file;  // the one slot shared by the memory image and the tapes
    Panel panel;
    Devices devices;
    Debugger debugger{state, devices, *this};  // watches the runs while it is active()
    PredecodedMemory predecoded_memory;        // what the run loop's fast path runs from

    int32_t event_loop_active = 0;  // the main event loop goes on while this is 1
    // Why the memory image, which exists, could not be read at the last
    // initialisation ("" when it was read or is not there): the shut-down
    // then asks before it saves over it.
    std::string image_unreadable;

    // --- ProcessorHooks ---
    // While the debugger replays its history the lamps stay as they are and
    // the window system is not looked at: the pumps hand over the inputs
    // the history logged instead.
    void io_instruction() override;
    void lamps_due() override;
    void run_started() override;
    void break_reached() override;
    void run_ended() override;
    int64_t pump_calls_before_look() override {
        return debugger.replaying() ? debugger.replay_pump_distance()
                                    : platform.pump_calls_before_look();
    }
    void pump_events(int64_t calls) override;
    void poll_events() override;
    bool poll_events_paced(std::chrono::steady_clock::time_point now) override;
    void wait_for_events(std::chrono::microseconds limit) override;
    RunObserver* observer() override { return debugger.observer(); }
    PredecodedMemory* predecoded() override { return &predecoded_memory; }

    // --- PanelHost ---
    void end_event_loop() override { event_loop_active = 0; }
    void initialise_machine() override;
    void open_debugger() override {
        if (debugger_requested) debugger_requested();
    }

    // Opens the Debugger window; set by the windowed program (F12).
    std::function<void()> debugger_requested;
};

}  // namespace h112
