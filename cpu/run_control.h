// Running the processor continuously, and its pace: the run loop, the seven
// speed presets, and the printer delay that paces every printed character.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>

#include "cpu/delay_clock.h"
#include "cpu/machine_state.h"
#include "cpu/processor_hooks.h"

namespace h112 {

// --- Speed presets --------------------------------------------------------------

struct SpeedPreset {
    const char* label;              // the Speed menu's item
    int32_t lamp_refresh_interval;  // instructions between lamp refreshes while running
    int32_t print_delay;            // counts in each of the 50 passes of a printed character
};

inline constexpr std::array<SpeedPreset, 7> kSpeedPresets{{
    {"0 Slowest", 1, 150000},
    {"1 Slower", 1013, 1200000},
    {"2 Slow", 2013, 600000},
    {"3 Standard", 8013, 150000},
    {"4 Fast", 40013, 40000},
    {"5 Faster", 50013, 30000},
    {"6 Superfast", 300000, 1},
}};
inline constexpr int32_t kStandardSpeed = 3;

// Sets both speed values of preset 0 to 6; other numbers change nothing.
void choose_speed(MachineState& s, int32_t preset);

// --- The run loop -------------------------------------------------------------------

enum class RunStop : uint8_t {
    Halt,       // the program executed HLT
    Stopped,    // running dropped during an event (RN/STP, a new initialisation)
    Break,      // P reached the break address
    StepLimit,  // the caller's instruction budget ran out
    Observer,   // the run's observer stopped it (a breakpoint or a watched word)
};

struct RunResult {
    RunStop stop = RunStop::Halt;
    uint64_t steps = 0;  // instructions executed by this run
};

inline constexpr uint64_t kNoStepLimit = std::numeric_limits<uint64_t>::max();

// The run loop: with the run lamp lit, step, pump events and test for the
// break address until running is 0; then darken the run and mode lamps and
// leave panel_mode 0 (the lamps through the hooks). run_in_progress is 1 throughout. The loop
// always executes one instruction before its first test, so a run started at the break address
// passes it. `max_steps` (at least 1) bounds the run for callers that need a bound; the panel runs
// without one.
//
// When the hooks have an observer (cpu/run_observer.h), each stretch runs on the observed path:
// every instruction is recorded, and the run stops, as at the break address, once P reaches a
// breakpoint or an instruction has touched a watched word and the observer says so
// (RunStop::Observer). The break address, HLT and RN/STP come first.
RunResult run_loop(MachineState& s, ProcessorHooks& hooks, uint64_t max_steps = kNoStepLimit);

// START's single step: step(), recorded by the hooks' observer when there is one.
void single_step(MachineState& s, ProcessorHooks& hooks);

// --- Waiting for a key -----------------------------------------------------------

// How long a program waiting for a key sleeps at a time.
inline constexpr std::chrono::microseconds kKeyWaitSlice{1000};

// Called when a keyboard read found nothing, with P at the word after it.
// When that word is a jump straight back to the read (the machine's way of
// waiting for a key) and the machine is running, the wait sleeps until an
// event arrives or a millisecond has passed instead of spinning: the
// program sees nothing of it but a loop that turns fewer times.
void idle_in_key_wait(const MachineState& s, ProcessorHooks& hooks);

// --- The printer delay --------------------------------------------------------------

// One count of the printer delay lasts this long, on every host.
inline constexpr int64_t kNanosecondsPerPrintCount = 1;
inline constexpr int32_t kPrintDelayPasses = 50;
inline constexpr int32_t kPrintDelayCounter = 40000;  // instruction_counter in each pass

// Paces one printed character: 50 passes of a wait of print_delay counts,
// each followed by an event pump and a throttled lamp refresh with the
// counter at 40000 (which lets the refresh through at the speeds whose
// interval is 40000 or less). The waits sleep, so a printing program leaves
// the processor to others; a count of 0 or less waits not at all. The pump
// is the paced one (ProcessorHooks::poll_events_paced), and the clock is
// read at most once a pass where no wait is due.
void printer_delay(MachineState& s, ProcessorHooks& hooks, DelayClock& clock);
inline void printer_delay(MachineState& s, ProcessorHooks& hooks) {
    if (DelayClock* own = hooks.delay_clock()) return printer_delay(s, hooks, *own);
    SteadyDelayClock clock;
    printer_delay(s, hooks, clock);
}

}  // namespace h112
