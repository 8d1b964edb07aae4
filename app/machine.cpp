#include "app/machine.h"

#include "app/lifecycle.h"
#include "devices/cassette.h"
#include "devices/io.h"
#include "panel/front_panel.h"
#include "panel/lamps.h"

namespace h112 {

Machine::Machine(Platform& p)
    : platform(p),
      panel(state, devices, *this, p, *this),
      devices(state, word_file, p, TextSurface(p, panel.windows.display), *this) {}

void Machine::io_instruction() {
    execute_io(devices);
}

void Machine::lamps_due() {
    if (!debugger.replaying()) redraw_lamp_row(panel);
}

void Machine::run_started() {
    if (!debugger.replaying()) light_run_lamp(panel);
}

void Machine::break_reached() {
    if (!debugger.replaying()) erase_mode_lamps(panel);
}

void Machine::run_ended() {
    if (debugger.replaying()) return;
    darken_run_lamp(panel);
    erase_mode_lamps(panel);
}

void Machine::pump_events_while_pipes_are_full() {
    word_file.set_wait_for_room([this] { return keep_waiting_for_room(); });
}

bool Machine::keep_waiting_for_room() {
    // The pipe had no room for a moment: the windows answer meanwhile, and
    // the machine sleeps until an event comes or it is time to look again.
    constexpr std::chrono::milliseconds kPause{5};
    wait_for_events(kPause);
    if (event_loop_active == 0) return false;                   // a Close
    if (state.run_in_progress == 1) return state.running == 1;  // RN/STP stops the run
    if (panel.step_in_progress == 1) return true;               // a single step ends by itself
    // A SAVE from the panel: RN/STP leaves the SAVE mode.
    return state.panel_mode == kSaveMode;
}

void Machine::end_on_request() {
    handle_panel_event(panel, WindowEvent{EventKind::Close});
    if (state.run_in_progress == 1) state.running = 0;
}

namespace {

// Every pump of the machine's: while the debugger replays, the inputs its
// log holds for this instant; else the platform's own pump, the debugger
// noting what its handlers change of the run settings. True when a
// handler may have run.
template <class Pump>
bool through_debugger(Debugger& debugger, bool inside_instruction, Pump pump) {
    if (debugger.replaying()) return debugger.replay_pump(inside_instruction);
    debugger.pump_begins(inside_instruction);
    const bool handled = pump();
    debugger.pump_ends();
    return handled;
}

}  // namespace

void Machine::pump_events(int64_t calls) {
    through_debugger(debugger, false, [&] {
        platform.pump_events_counted(calls);
        return true;
    });
}

void Machine::poll_events() {
    through_debugger(debugger, true, [&] {
        platform.poll_events();
        return true;
    });
}

bool Machine::poll_events_paced(std::chrono::steady_clock::time_point now) {
    return through_debugger(debugger, true, [&] { return platform.poll_events_paced(now); });
}

void Machine::wait_for_events(std::chrono::microseconds limit) {
    through_debugger(debugger, true, [&] {
        platform.wait_events_for(limit);
        return true;
    });
}

Machine::DelayWait Machine::wait_for_events_until(std::chrono::steady_clock::time_point deadline,
                                                  std::chrono::steady_clock::time_point& woke) {
    // The delay's own clock (the web page's), and a replay, which hands
    // over what the history logged at each pump, keep to the passes.
    if (printer_clock != nullptr || debugger.replaying() || !platform.ends_sleeps_for_events())
        return DelayWait::Unable;
    DelayWait waited = DelayWait::Unable;
    through_debugger(debugger, true, [&] {
        waited = platform.wait_events_until(deadline, woke) == Platform::TimedWait::Handled
                     ? DelayWait::Handled
                     : DelayWait::Slept;
        return waited == DelayWait::Handled;
    });
    return waited;
}

void Machine::initialise_machine() {
    h112::initialise_machine(*this);
    note_tape_slot(devices);   // the memory image has used the file slot
    debugger.clear_history();  // nothing before the new start can be stepped back to
    if (initialised) initialised();
}

}  // namespace h112
