#include "cpu/run_control.h"

#include <chrono>
#include <thread>

#include "cpu/instructions.h"
#include "panel/lamps.h"

namespace h112 {

void choose_speed(MachineState& s, int32_t preset) {
    if (preset < 0 || preset >= static_cast<int32_t>(kSpeedPresets.size())) return;
    s.lamp_refresh_interval = kSpeedPresets[preset].lamp_refresh_interval;
    s.print_delay = kSpeedPresets[preset].print_delay;
}

RunResult run_loop(Machine& m, uint64_t max_steps) {
    MachineState& s = m.state;
    RunResult result;
    uint64_t budget = max_steps == 0 ? 1 : max_steps;

    s.run_in_progress = 1;
    light_run_lamp(m);
    for (;;) {
        step(m);
        ++result.steps;
        m.platform.pump_events();
        if (s.P == s.break_address) {
            s.running = 0;
            erase_mode_lamps(m);
            result.stop = RunStop::Break;
            break;
        }
        if (s.running == 0) {
            result.stop = s.W == kHLT ? RunStop::Halt : RunStop::Stopped;
            break;
        }
        if (--budget == 0) {
            result.stop = RunStop::StepLimit;
            break;
        }
    }
    darken_run_lamp(m);
    erase_mode_lamps(m);
    s.panel_mode = 0;
    s.run_in_progress = 0;
    return result;
}

void wait_print_counts(int32_t counts) {
    using Clock = std::chrono::steady_clock;
    if (counts <= 0) return;
    const auto length = std::chrono::nanoseconds(int64_t{counts} * kNanosecondsPerPrintCount);
    const auto deadline = Clock::now() + length;
    // Sleep through the bulk of a long wait; the scheduler may oversleep by
    // some tens of microseconds, so the last stretch spins.
    constexpr auto kSpinStretch = std::chrono::microseconds(150);
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= decltype(left)::zero()) return;
        if (left > 2 * kSpinStretch) std::this_thread::sleep_for(left - kSpinStretch);
    }
}

void printer_delay(Machine& m) {
    for (int32_t pass = 0; pass < kPrintDelayPasses; ++pass) {
        wait_print_counts(m.state.print_delay);
        m.platform.poll_events();
        m.state.instruction_counter = kPrintDelayCounter;
        refresh_lamps(m);
    }
}

}  // namespace h112
