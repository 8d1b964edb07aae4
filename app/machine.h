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
    DelayWait wait_for_events_until(std::chrono::steady_clock::time_point deadline,
                                    std::chrono::steady_clock::time_point& woke) override;
    RunObserver* observer() override { return debugger.observer(); }
    PredecodedMemory* predecoded() override { return &predecoded_memory; }
    DelayClock* delay_clock() override { return printer_clock; }

    // --- PanelHost ---
    void end_event_loop() override { event_loop_active = 0; }
    void initialise_machine() override;
    void open_debugger() override {
        if (debugger_requested) debugger_requested();
    }
    void tape_loaded(const std::string& tape_file) override {
        if (tape_load_seen) tape_load_seen(tape_file);
    }

    // Opens the Debugger window; set by the windowed program (F12).
    std::function<void()> debugger_requested;
    // Told after each initialisation of the machine, and after each LOAD
    // from the panel with the tape's file name; set by the windowed program
    // for its Debugger window.
    std::function<void()> initialised;
    std::function<void(const std::string& tape_file)> tape_load_seen;

    // For the program on the desktop: a tape or image written to a pipe,
    // FIFO or terminal that is full waits with the windows' events pumped,
    // and is given up as on a full disk when RN/STP stops the run or leaves
    // the SAVE, or a Close arrives. Without it (the command-line tools) such
    // a write waits for the reader as any command-line program does.
    void pump_events_while_pipes_are_full();
    // Whether a write waiting for a full pipe goes on waiting, after a pump.
    bool keep_waiting_for_room();

    // The host asked the program to end (a signal): a Close of the
    // PanelWindow, and a run is stopped as RN/STP stops it, so that the
    // program ends as at a Close once the instruction under way is done.
    void end_on_request();
    // The printer delay's clock where the host's sleep would not do (the
    // web page's, which gives the browser its turns); none: the steady clock.
    DelayClock* printer_clock = nullptr;
};

}  // namespace h112
