// Running the processor: what ends a run, the lamps around it, the lamp
// throttle, the speed presets and the printer delay.
#include "cpu/run_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cpu/instructions.h"
#include "panel/controls.h"
#include "panel/lamps.h"
#include "platform/forwarding_platform.h"
#include "test_machine.h"

namespace h112 {
namespace {

using test::TestMachine;

// Fills memory with the no-operation word 0001, so that P walks through it.
void fill_with_no_operations(TestMachine& t) {
    t.s.main_memory.fill(01);
}

// 0200-0204 no operations, 0205 ISZ 0250, 0206 JMP 0200: a loop that passes
// 0205 and counts its passes in 0250.
void load_counting_loop(TestMachine& t) {
    t.load(0200, {01, 01, 01, 01, 01, 03250, 01600});
    t.s.main_memory[0250] = 0;
    t.s.P = 0200;
}

// A window of the test's own: its handler runs inside the pump of the run
// loop, as a panel button's would.
WindowId open_probe(TestMachine& t, WindowHandler handler) {
    return t.platform.open_window({"probe", 0, 0, 10, 10}, std::move(handler));
}

// --- Ending a run -------------------------------------------------------------------------

TEST(RunLoop, HaltAsTheFirstInstruction) {
    TestMachine t;
    t.load(0200, {kHLT});
    t.s.P = 0200;
    t.s.running = 1;
    t.s.panel_mode = 1;
    light_lamp(t.m.panel, kStoreLampX, kModeLampsY);

    int32_t events = 0, halves_lit = -1, in_progress = -1, P_seen = -1;
    const WindowId probe = open_probe(t, [&](const WindowEvent&) {
        ++events;
        halves_lit = t.run_lamp_halves();
        in_progress = t.s.run_in_progress;
        P_seen = t.s.P;
    });
    t.platform.post(probe, {EventKind::Control, 1});
    const RunResult r = run_loop(t.m.state, t.m);

    EXPECT_EQ(r.stop, RunStop::Halt);
    EXPECT_EQ(r.steps, 1u);
    EXPECT_EQ(events, 1) << "events are pumped after the instruction";
    EXPECT_EQ(halves_lit, 2) << "the run lamp is lit during the run";
    EXPECT_EQ(in_progress, 1);
    EXPECT_EQ(P_seen, 0201);
    EXPECT_EQ(t.run_lamp_halves(), 0) << "the run lamp is dark after the run";
    EXPECT_FALSE(t.platform.lamp_lit(t.panel(), kStoreLampX, kModeLampsY));
    EXPECT_EQ(t.s.panel_mode, 0);
    EXPECT_EQ(t.s.run_in_progress, 0);
    EXPECT_EQ(t.s.running, 0);
    EXPECT_EQ(t.s.P, 0201);
}

TEST(RunLoop, BreakStopsBeforeTheInstructionAndTheNextRunPassesIt) {
    TestMachine t;
    load_counting_loop(t);
    t.s.break_address = 0205;
    t.s.running = 1;
    RunResult r = run_loop(t.m.state, t.m);
    EXPECT_EQ(r.stop, RunStop::Break);
    EXPECT_EQ(r.steps, 5u);
    EXPECT_EQ(t.s.P, 0205);
    EXPECT_EQ(t.s.main_memory[0250], 0) << "the instruction at the break is not executed";
    EXPECT_EQ(t.s.running, 0);
    EXPECT_EQ(t.s.run_in_progress, 0);

    t.s.running = 1;
    r = run_loop(t.m.state, t.m);
    EXPECT_EQ(r.stop, RunStop::Break);
    EXPECT_EQ(r.steps, 7u) << "once round the loop, back to the break";
    EXPECT_EQ(t.s.P, 0205);
    EXPECT_EQ(t.s.main_memory[0250], 1);
}

TEST(RunLoop, BreakAddressesAgainstPOverAllOfMemory) {
    // From P = 0 through memory of no operations: P takes every value from
    // 1 to 8191, wraps to 0 at the 8192nd step, and goes on to 5.
    struct Case {
        int32_t break_address;
        RunStop stop;
        uint64_t steps;
    };
    const Case cases[] = {
        {-1, RunStop::StepLimit, 8197},
        {-2, RunStop::StepLimit, 8197},
        {017777, RunStop::Break, 8191},
        {0, RunStop::Break, 8192},  // the start address stops only when P comes back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "break_address " << c.break_address);
        TestMachine t;
        fill_with_no_operations(t);
        t.s.break_address = c.break_address;
        t.s.running = 1;
        const RunResult r = run_loop(t.m.state, t.m, 8197);
        EXPECT_EQ(r.stop, c.stop);
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_EQ(t.s.run_in_progress, 0);
        EXPECT_EQ(t.run_lamp_halves(), 0);
    }
}

TEST(RunLoop, BreakAtTheStartAddressStopsTheNextTimeRound) {
    TestMachine t;
    load_counting_loop(t);
    t.s.break_address = 0200;
    t.s.running = 1;
    const RunResult r = run_loop(t.m.state, t.m);
    EXPECT_EQ(r.stop, RunStop::Break);
    EXPECT_EQ(r.steps, 7u);
    EXPECT_EQ(t.s.P, 0200);
    EXPECT_EQ(t.s.main_memory[0250], 1);
}

TEST(RunLoop, StepLimitEndsARun) {
    TestMachine t;
    t.load(0200, {01600});  // JMP 0200
    t.s.P = 0200;
    t.s.running = 1;
    t.s.panel_mode = 1;
    RunResult r = run_loop(t.m.state, t.m, 3);
    EXPECT_EQ(r.stop, RunStop::StepLimit);
    EXPECT_EQ(r.steps, 3u);
    EXPECT_EQ(t.s.run_in_progress, 0);
    EXPECT_EQ(t.s.panel_mode, 0);
    EXPECT_EQ(t.run_lamp_halves(), 0);
    r = run_loop(t.m.state, t.m, 0);
    EXPECT_EQ(r.steps, 1u) << "a run executes at least one instruction";
}

TEST(RunLoop, StopFromAnEventDuringTheRun) {
    TestMachine t;
    t.load(0200, {01600});  // JMP 0200: only an event ends this run
    t.s.P = 0200;
    t.s.running = 1;
    int32_t in_progress = -1;
    const WindowId probe = open_probe(t, [&](const WindowEvent&) {
        in_progress = t.s.run_in_progress;
        t.s.running = 0;  // what RN/STP does
    });
    ASSERT_EQ(run_loop(t.m.state, t.m, 1000).stop, RunStop::StepLimit);

    t.s.running = 1;
    t.platform.post(probe, {EventKind::Control, 1});
    const RunResult r = run_loop(t.m.state, t.m);
    EXPECT_EQ(r.stop, RunStop::Stopped);
    EXPECT_EQ(r.steps, 1u) << "the event is handled in the pump after the next instruction";
    EXPECT_EQ(in_progress, 1);
    EXPECT_EQ(t.s.run_in_progress, 0);
    EXPECT_EQ(t.s.P, 0200);
    EXPECT_EQ(t.run_lamp_halves(), 0);
}

// --- The lamp throttle --------------------------------------------------------------------

TEST(LampThrottle, RedrawsEveryIntervalInstructionsWhileRunning) {
    struct Case {
        const char* name;
        int32_t interval, running, steps;
        std::vector<int32_t> redraws;  // the steps, counted from 1, that redraw
    };
    const Case cases[] = {
        {"0 Slowest", 1, 1, 5, {1, 2, 3, 4, 5}},
        {"3 Standard", 8013, 1, 16027, {8013, 16026}},
        {"stopped", 8013, 0, 5, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine t;
        fill_with_no_operations(t);
        t.s.selected_register = 1;
        t.s.lamp_refresh_interval = c.interval;
        t.s.running = c.running;
        std::vector<int32_t> redraws;
        for (int32_t i = 1; i <= c.steps; ++i) {
            const int64_t before = t.platform.draw_calls;
            step(t.m.state, t.m);
            if (t.platform.draw_calls != before) redraws.push_back(i);
        }
        EXPECT_EQ(redraws, c.redraws);
    }
}

TEST(LampThrottle, ARunShowsPOnlyAtThe8013thInstruction) {
    TestMachine t;
    fill_with_no_operations(t);
    show_selection(t.m.panel, 2);  // P = 0: the lamp row is dark
    t.s.running = 1;
    run_loop(t.m.state, t.m, 8012);
    EXPECT_EQ(t.bit_lamps(), 0) << "8012 instructions: not redrawn yet";
    t.s.running = 1;
    run_loop(t.m.state, t.m, 1);
    EXPECT_EQ(t.s.P, 8013);
    EXPECT_EQ(t.bit_lamps(), 8013 & 07777) << "the 8013th instruction redraws";
    EXPECT_TRUE(t.platform.lamp_lit(t.panel(), kBankBitButton.lamp_x, kLampRowY));
}

// --- Speed presets --------------------------------------------------------------------------

TEST(Speed, ChooseSpeedSetsBothValuesOfThePreset) {
    struct Case {
        int32_t preset;
        const char* label;
        int32_t interval, delay;
    };
    const Case cases[] = {
        {0, "0 Slowest", 1, 150000},   {1, "1 Slower", 1013, 1200000},
        {2, "2 Slow", 2013, 600000},   {3, "3 Standard", 8013, 150000},
        {4, "4 Fast", 40013, 40000},   {5, "5 Faster", 50013, 30000},
        {6, "6 Superfast", 300000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MachineState s;
        s.lamp_refresh_interval = -7;
        s.print_delay = -7;
        choose_speed(s, c.preset);
        EXPECT_EQ(s.lamp_refresh_interval, c.interval);
        EXPECT_EQ(s.print_delay, c.delay);
        EXPECT_STREQ(kSpeedPresets[static_cast<size_t>(c.preset)].label, c.label);
    }
    for (int32_t preset : {-1, 7, 60}) {
        MachineState s;
        choose_speed(s, preset);
        EXPECT_EQ(s.lamp_refresh_interval, 8013) << "preset " << preset;
        EXPECT_EQ(s.print_delay, 150000) << "preset " << preset;
    }
    const MachineState fresh;
    EXPECT_EQ(fresh.lamp_refresh_interval, kSpeedPresets[kStandardSpeed].lamp_refresh_interval);
    EXPECT_EQ(fresh.print_delay, kSpeedPresets[kStandardSpeed].print_delay);
}

// A backend that watches the window system through ForwardingPlatform sees
// the run loop take the same way as the backend alone: stretches as long as
// the other backend's countdown allows, not a look at every instruction.
TEST(RunLoop, AWatchingBackendLeavesTheRunLoopsWayAsItWas) {
    class Watching final : public ForwardingPlatform {
      public:
        Watching() : ForwardingPlatform(inner) {}
        HeadlessPlatform inner;
        int64_t polls = 0;

      private:
        void before_poll() override { ++polls; }
    };
    Watching p;
    Machine m{p};
    create_windows(m.panel);
    m.state.main_memory[0200] = 01600;  // JMP 0200
    m.state.P = 0200;
    m.state.running = 1;
    const RunResult result = run_loop(m.state, m, 100000);
    EXPECT_EQ(result.steps, 100000u);
    EXPECT_LE(p.polls, 1) << "the headless backend looks once, then never during a quiet run";
}

// --- The printer delay ----------------------------------------------------------------------

// The headless backend, noting at each poll how many drawing calls came
// before it.
class PollRecorder final : public ForwardingPlatform {
  public:
    PollRecorder() : ForwardingPlatform(inner) {}
    HeadlessPlatform inner;
    std::vector<int64_t> draws_before_poll;

  private:
    void before_poll() override { draws_before_poll.push_back(inner.draw_calls); }
};

TEST(PrinterDelay, FiftyPassesRedrawingTheLampsUpToInterval40000) {
    struct Case {
        const char* name;
        int32_t running, interval;
        bool redraws;
    };
    const Case cases[] = {
        {"stopped", 0, 300000, true},
        {"running at 0 Slowest", 1, 1, true},
        {"running at 3 Standard", 1, 8013, true},
        {"running at interval 40000", 1, 40000, true},
        {"running at interval 40001", 1, 40001, false},
        {"running at 4 Fast", 1, 40013, false},
        {"running at 6 Superfast", 1, 300000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PollRecorder p;
        Machine m{p};
        create_windows(m.panel);
        MachineState& s = m.state;
        s.selected_register = 1;  // A = 0, carry 0: a redraw is one run of blanks
        s.print_delay = 1;
        s.running = c.running;
        s.lamp_refresh_interval = c.interval;
        const int64_t base = p.inner.draw_calls;

        printer_delay(m.state, m);

        ASSERT_EQ(p.draws_before_poll.size(), 50u);
        for (size_t pass = 0; pass < 50; ++pass)
            EXPECT_EQ(p.draws_before_poll[pass] - base, c.redraws ? int64_t(pass) : 0)
                << "pass " << pass;
        EXPECT_EQ(p.inner.draw_calls - base, c.redraws ? 50 : 0);
        EXPECT_EQ(s.instruction_counter, c.redraws ? 0 : 40000);
    }
}

TEST(PrinterDelay, NoDelayStillPumpsFiftyTimes) {
    for (int32_t delay : {0, -1, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(testing::Message() << "print_delay " << delay);
        PollRecorder p;
        Machine m{p};
        m.state.print_delay = delay;
        printer_delay(m.state, m);
        EXPECT_EQ(p.draws_before_poll.size(), 50u);
    }
}

// A clock that moves only when it is read (by read_cost) or slept on (by
// the sleep asked for, and then by overshoot).
class StepClock final : public DelayClock {
  public:
    TimePoint now() override {
        ++reads;
        t += read_cost;
        return t;
    }
    void sleep_for(std::chrono::nanoseconds length) override {
        ++sleeps;
        t += length + overshoot;
    }
    std::chrono::nanoseconds elapsed() const { return t - TimePoint{}; }

    TimePoint t{};
    std::chrono::nanoseconds read_cost{10};
    std::chrono::nanoseconds overshoot{0};
    int reads = 0, sleeps = 0;
};

// Hooks whose pump counts its calls and may act at one of them, on the
// clock or the speed, as a handler would.
class PumpOnly final : public ProcessorHooks {
  public:
    bool poll_events_paced(std::chrono::steady_clock::time_point) override {
        if (at_pump) at_pump(pumps);
        ++pumps;
        return handled;
    }
    std::function<void(int)> at_pump;  // given the pass
    bool handled = true;
    int pumps = 0;
};

using std::chrono::microseconds;

TEST(PrinterDelay, KeepsItsLengthThroughLateSleepsLongHandlersAndSpeedChoices) {
    struct Case {
        const char* name;
        int32_t print_delay;
        microseconds overshoot;
        int slow_pass;    // whose pump takes a millisecond (-1: none)
        int faster_from;  // whose pump chooses 1000 counts (-1: none)
        microseconds length;
    };
    const Case cases[] = {
        {"on time", 100000, microseconds(0), -1, -1, microseconds(5000)},
        {"each sleep 30 us late: made up by the next", 100000, microseconds(30), -1, -1,
         microseconds(5030)},
        {"a handler of 1 ms: the passes after it keep their length", 100000, microseconds(0), 10,
         -1, microseconds(6000)},
        {"a speed chosen in pass 10 applies from pass 11", 100000, microseconds(0), -1, 10,
         microseconds(11 * 100 + 39)},
        {"no delay", 0, microseconds(0), -1, -1, microseconds(0)},
        {"a negative delay", -5, microseconds(0), -1, -1, microseconds(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineState s;
        s.print_delay = c.print_delay;
        StepClock clock;
        clock.overshoot = c.overshoot;
        PumpOnly hooks;
        hooks.at_pump = [&](int pass) {
            if (pass == c.slow_pass) clock.t += std::chrono::milliseconds(1);
            if (pass == c.faster_from) s.print_delay = 1000;
        };
        printer_delay(s, hooks, clock);
        EXPECT_EQ(hooks.pumps, 50);
        EXPECT_NEAR(static_cast<double>(clock.elapsed().count()),
                    static_cast<double>(std::chrono::nanoseconds(c.length).count()), 1000.0);
        if (c.print_delay <= 0) {
            EXPECT_EQ(clock.sleeps, 0);
        }
    }
}

// Hooks that can sleep until an event, on the test's clock: the sleep ends
// at its deadline, or at `event_at` if that comes first, where the event's
// handler takes `handler` on the clock.
class WaitingHooks final : public ProcessorHooks {
  public:
    explicit WaitingHooks(StepClock& clock) : clock_(clock) {}
    bool poll_events_paced(std::chrono::steady_clock::time_point) override {
        ++pumps;
        return false;
    }
    DelayWait wait_for_events_until(std::chrono::steady_clock::time_point deadline,
                                    std::chrono::steady_clock::time_point& woke) override {
        ++waits;
        if (event_at && *event_at < deadline) {
            clock_.t = std::max(clock_.t, *event_at);
            event_at.reset();
            woke = clock_.t;
            clock_.t += handler;
            return DelayWait::Handled;
        }
        clock_.t = std::max(clock_.t, deadline);
        return DelayWait::Slept;
    }
    void lamps_due() override { ++lamps; }
    std::optional<std::chrono::steady_clock::time_point> event_at;
    std::chrono::nanoseconds handler{0};
    int pumps = 0, waits = 0, lamps = 0;

  private:
    StepClock& clock_;
};

TEST(PrinterDelay, SleepsToTheEndOfTheCharacterUnlessAnEventComes) {
    struct Case {
        const char* name;
        int32_t print_delay;
        microseconds event_at;  // from the start (0: none)
        microseconds handler;
        int waits;
        microseconds length;
        int lamp_redraws;  // once the character has waited, only after a handler
    };
    const Case cases[] = {
        {"no event: one sleep", 100000, microseconds(0), microseconds(0), 1, microseconds(5000), 1},
        {"an event in pass 10: handled then, the character keeps its length", 100000,
         microseconds(1050), microseconds(0), 2, microseconds(5000), 1},
        {"a handler of 1 ms: the passes after it keep their length", 100000, microseconds(1050),
         microseconds(1000), 2, microseconds(6000), 1},
        {"an event in the last pass", 100000, microseconds(4950), microseconds(0), 2,
         microseconds(5000), 1},
        {"passes too short to sleep in: no wait", 1000, microseconds(0), microseconds(0), 0,
         microseconds(50), 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineState s;
        s.print_delay = c.print_delay;
        s.running = 1;
        s.lamp_refresh_interval = 8013;
        StepClock clock;
        WaitingHooks hooks(clock);
        if (c.event_at.count() > 0) hooks.event_at = StepClock::TimePoint{} + c.event_at;
        hooks.handler = c.handler;
        printer_delay(s, hooks, clock);
        EXPECT_EQ(hooks.waits, c.waits);
        EXPECT_EQ(hooks.pumps + hooks.waits, 50);  // each wait is a pass's pump
        EXPECT_EQ(clock.sleeps, 0);
        EXPECT_NEAR(static_cast<double>(clock.elapsed().count()),
                    static_cast<double>(std::chrono::nanoseconds(c.length).count()), 2000.0);
        EXPECT_EQ(hooks.lamps, c.lamp_redraws);
        EXPECT_EQ(s.instruction_counter, 0);  // the lamps were let through
    }
}

// At "6 Superfast" a pass lasts a nanosecond, a reading of the clock some
// tens: a pass already over by the last reading needs none of its own,
// unless a handler has run since. After one, the clock tells how long it
// took, and a pass after a handler that took longer than a pass waits a
// whole pass again.
TEST(PrinterDelay, ReadsTheClockOnlyWhenAPassMayNotBeOver) {
    for (const bool handled : {false, true}) {
        SCOPED_TRACE(handled ? "every pump ran a handler" : "no pump ran a handler");
        MachineState s;
        s.print_delay = 1;
        StepClock clock;
        clock.read_cost = std::chrono::nanoseconds(20);
        PumpOnly hooks;
        hooks.handled = handled;
        printer_delay(s, hooks, clock);
        EXPECT_EQ(hooks.pumps, 50);
        EXPECT_LE(clock.reads, handled ? 1 + 2 * 50 : 10);
        EXPECT_EQ(clock.sleeps, 0);
    }
}

TEST(KeyWait, ARunSleepsInAReadAndJumpBackLoopOnly) {
    struct Case {
        const char* name;
        std::initializer_list<int32_t> program;  // at 0200
        int64_t waits;
    };
    const Case cases[] = {
        {"device 01, JMP back", {04001, 01600}, 5},
        {"device 020, JMP back", {04020, 01600}, 5},
        {"JMP elsewhere", {04001, 01603, 0, 01600}, 0},
        {"indirect JMP", {04001, 05203, 0, 0200}, 0},
        {"not a jump", {04001, 0, 01600}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine t;
        t.load(0200, c.program);
        t.s.P = 0200;
        t.s.A = 055;
        t.s.running = 1;
        const RunResult r = run_loop(t.m.state, t.m, 10);
        EXPECT_EQ(t.platform.timed_waits, c.waits);
        EXPECT_EQ(t.s.A, 055) << "the program sees nothing of the wait";
        if (c.waits > 0) {
            EXPECT_EQ(r.steps, 10u);
            EXPECT_EQ(t.s.P, 0200);
        }
    }
}

TEST(KeyWait, ASingleStepDoesNotSleepAndALoopAcrossAPageIsFound) {
    TestMachine t;
    t.load(0200, {04001, 01600});
    t.s.P = 0200;
    step(t.m.state, t.m);
    EXPECT_EQ(t.platform.timed_waits, 0);

    // A read in the last word of page zero, its jump back in the next page,
    // addressing page zero.
    TestMachine u;
    u.load(0177, {04001, 01577});
    u.s.P = 0177;
    u.s.running = 1;
    run_loop(u.m.state, u.m, 6);
    EXPECT_EQ(u.platform.timed_waits, 3);
}

// The run loop executes stretches of instructions between pumps and lamp
// refreshes on registers of its own; it must end exactly where a loop of
// single steps, each followed by the pump and the break test, ends.
TEST(RunLoop, StretchesEndWhereSingleStepsEnd) {
    auto fill = [](MachineState& s, uint32_t seed) {
        for (int32_t a = 0; a < kMemoryWords; ++a) {
            seed = seed * 1103515245u + 12345u;
            int32_t w = static_cast<int32_t>(seed >> 8) & 07777;
            // No halts, keyboard reads or tape operations; display writes stay.
            if (w == 0 || ((w & 07400) == 04000 && (w & 0300) != 0200)) w = 04220;
            s.main_memory[static_cast<size_t>(a)] = w;
        }
        s.P = 0200;
        s.running = 1;
        s.lamp_refresh_interval = 1013;
        s.break_address = -1;
    };
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        constexpr uint64_t kSteps = 50000;
        TestMachine run, single;
        fill(run.s, seed);
        fill(single.s, seed);

        const RunResult r = run_loop(run.m.state, run.m, kSteps);
        single.s.run_in_progress = 1;
        uint64_t steps = 0;
        while (steps < kSteps && single.s.running == 1) {
            step(single.m.state, single.m);
            ++steps;
            single.platform.pump_events();
        }

        EXPECT_EQ(r.steps, kSteps) << "the run went the whole way";
        EXPECT_EQ(r.steps, steps);
        EXPECT_EQ(run.s.A, single.s.A);
        EXPECT_EQ(run.s.P, single.s.P);
        EXPECT_EQ(run.s.W, single.s.W);
        EXPECT_EQ(run.s.carry, single.s.carry);
        EXPECT_EQ(run.s.upper_bank, single.s.upper_bank);
        EXPECT_EQ(run.s.instruction_counter, single.s.instruction_counter);
        EXPECT_TRUE(run.s.main_memory == single.s.main_memory);
        EXPECT_EQ(run.m.devices.display.cursor_x, single.m.devices.display.cursor_x);
        EXPECT_EQ(run.m.devices.display.display_lines, single.m.devices.display.display_lines);
        // The lamp row: the same picture, redrawn as often.
        for (int32_t x : {72, 162, 482, 902})
            EXPECT_EQ(run.platform.lamp_lit(run.panel(), x, 20),
                      single.platform.lamp_lit(single.panel(), x, 20));
    }
}

}  // namespace
}  // namespace h112
