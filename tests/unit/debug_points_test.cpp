// Breakpoints and watchpoints with conditions, hit targets and the enabled
// flag; watched ranges; and the stops a fast path and an observed one must
// both make (after an I/O instruction, one ISZ, a read of a written word).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cpu/instructions.h"
#include "debug/condition.h"
#include "debug/debugger.h"
#include "machine_snapshot.h"
#include "test_machine.h"

namespace h112 {
namespace {

using test::TestMachine;

std::shared_ptr<const Condition> condition(const char* text) {
    std::string error;
    std::optional<Condition> c = Condition::parse(text, nullptr, error);
    EXPECT_TRUE(c) << error;
    return c ? std::make_shared<const Condition>(*c) : nullptr;
}

Breakpoint breakpoint(int32_t address, const char* when = nullptr, int64_t target = 1) {
    Breakpoint b;
    b.address = address;
    if (when != nullptr) b.condition = condition(when);
    b.hit_target = target;
    return b;
}

Watchpoint watchpoint(int32_t first, int32_t last, bool on_read, const char* when = nullptr,
                      int64_t target = 1) {
    Watchpoint w;
    w.address = first;
    w.last = last;
    w.on_read = on_read;
    if (when != nullptr) w.condition = condition(when);
    w.hit_target = target;
    return w;
}

// CLA, then ADD 0220 (1), STA 0221, JMP 0201: A counts 1, 2, 3 ... and
// each pass reaches the STA at 0202 with A the pass's number.
void load_adding_loop(TestMachine& t) {
    t.load(0200, {kCLA, 02220, 01221, 01601});
    t.s.main_memory[0220] = 1;
    t.s.P = 0200;
}

// CLA; LDA 0240; ADD I 0241 (the pointer 0241 names 0242); STA 0243;
// ISZ 0244; JMS 0250, which continues at 0251 with HLT.
void load_touching_program(TestMachine& t) {
    t.load(0200, {kCLA, 0640, 06241, 01243, 03244, 03650});
    t.load(0240, {5, 0242, 7, 0, 0});
    t.load(0250, {0, kHLT});
    t.s.P = 0200;
}

// Each run of the machine both ways: on the predecoded table (breakpoints
// as traps), and on the observed path (a trace records every instruction).
const bool kPaths[] = {false, true};
void choose_path(Debugger& d, bool observed) {
    if (observed) d.set_trace([](const HistoryEntry&) {});
}

TEST(ConditionalBreakpoints, StopOnlyWhereTheConditionHoldsFromTheTargetHitOn) {
    for (const bool observed : kPaths) {
        SCOPED_TRACE(observed ? "observed" : "predecoded");
        TestMachine t;
        load_adding_loop(t);
        Debugger& d = t.m.debugger;
        choose_path(d, observed);
        // Reached with A 1, 2, 3 ...: the condition holds at 2, 4, 6 ...
        ASSERT_TRUE(d.set_breakpoint(breakpoint(0202, "A % 2 == 0", 2)));
        EXPECT_EQ(d.run(), DebugStop::Breakpoint);
        EXPECT_EQ(t.s.P, 0202);
        EXPECT_EQ(t.s.A, 4) << "the second hit; A 1 and 3 are no hits";
        EXPECT_EQ(d.breakpoints().front().hits, 2);
        EXPECT_EQ(d.breakpoints().front().ignore_count, 0);
        EXPECT_EQ(d.run(), DebugStop::Breakpoint) << "and every hit after the target";
        EXPECT_EQ(t.s.A, 6);
        EXPECT_EQ(d.breakpoints().front().hits, 3);

        // A condition that never holds neither counts nor stops.
        ASSERT_TRUE(d.set_breakpoint(breakpoint(0202, "A > 100 || [0221] < 0")));
        EXPECT_EQ(d.run(40), DebugStop::None);
        EXPECT_EQ(d.breakpoints().front().hits, 0);
    }
}

TEST(ConditionalBreakpoints, DisabledPointsNeitherCountNorStopNorCost) {
    TestMachine t;
    load_adding_loop(t);
    Debugger& d = t.m.debugger;
    EXPECT_FALSE(d.set_breakpoint(breakpoint(0202, nullptr, 0))) << "a target below 1";
    EXPECT_FALSE(d.set_breakpoint_enabled(0202, false)) << "no breakpoint there";
    ASSERT_TRUE(d.set_breakpoint(breakpoint(0202)));
    ASSERT_TRUE(d.set_breakpoint_enabled(0202, false));
    EXPECT_FALSE(d.active()) << "nothing left for the run loop to look at";
    EXPECT_EQ(d.run(20), DebugStop::None);
    EXPECT_EQ(d.breakpoints().front().hits, 0);
    EXPECT_FALSE(d.breakpoints().front().enabled);

    ASSERT_TRUE(d.set_watchpoint(watchpoint(0221, 0221, false)));
    ASSERT_TRUE(d.set_watchpoint_enabled(0221, false));
    EXPECT_FALSE(d.active());
    EXPECT_EQ(d.run(20), DebugStop::None);
    EXPECT_EQ(d.watchpoints().front().hits, 0);

    ASSERT_TRUE(d.set_breakpoint_enabled(0202, true));
    EXPECT_EQ(d.run(), DebugStop::Breakpoint);
    EXPECT_EQ(d.breakpoints().front().hits, 1);
    d.reset_hits();
    EXPECT_EQ(d.breakpoints().front().hits, 0);
}

// A watched range is one watchpoint: an instruction that touches two of its
// words (the pointer and the operand of ADD I) is one hit, and so is an ISZ,
// which reads and writes one word.
TEST(WatchedRanges, OneHitPerInstructionWhateverItTouches) {
    struct Case {
        const char* name;
        Watchpoint w;
        int32_t stops_at;  // P after the stop
    };
    const Case cases[] = {
        {"writes to a range", watchpoint(0242, 0244, false), 0204},  // STA 0243
        {"reads of a range", watchpoint(0242, 0244, true), 0203},    // ADD I reads 0242
        {"ADD I once, then STA", watchpoint(0241, 0244, true, nullptr, 2), 0204},
        {"ISZ once, then JMS", watchpoint(0244, 0250, true, nullptr, 2), 0251},
        {"ADD I, STA, ISZ, JMS", watchpoint(0240, 0250, true, nullptr, 5), 0251},
        {"a condition after the write", watchpoint(0240, 0250, false, "[0244] == 1"), 0205},
    };
    for (const bool observed : kPaths) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (observed ? ", observed" : ", predecoded"));
            TestMachine t;
            load_touching_program(t);
            Debugger& d = t.m.debugger;
            choose_path(d, observed);
            ASSERT_TRUE(d.set_watchpoint(c.w));
            EXPECT_EQ(d.run(), DebugStop::Watchpoint);
            EXPECT_EQ(t.s.P, c.stops_at);
            EXPECT_EQ(d.watchpoints().front().hits, c.w.hit_target);
        }
    }
    TestMachine t;
    Debugger& d = t.m.debugger;
    EXPECT_FALSE(d.set_watchpoint(watchpoint(017777, 020000, false))) << "past memory";
    ASSERT_TRUE(d.set_watchpoint(watchpoint(0300, 0200, false))) << "a last below: one word";
    EXPECT_EQ(d.watchpoints().front().last, 0300);
    ASSERT_TRUE(d.set_watchpoint(watchpoint(0240, 0277, true)));
    d.clear_watchpoint(0241);  // not where one starts
    EXPECT_EQ(d.watchpoints().size(), 2u);
    d.clear_watchpoint(0240);
    ASSERT_EQ(d.watchpoints().size(), 1u);
    EXPECT_EQ(d.watchpoints().front().address, 0300);
}

// The I/O group moves P itself, outside the stretches the run loop
// predecodes or records: a breakpoint on the word after an I/O instruction
// must stop the run there all the same, on either path, with or without a
// condition.
TEST(PointStops, ABreakpointOnTheWordAfterAnIoInstruction) {
    for (const bool observed : kPaths) {
        for (const char* when : {static_cast<const char*>(nullptr), "A == 'X'"}) {
            SCOPED_TRACE(std::string(observed ? "observed" : "predecoded") +
                         (when != nullptr ? ", with a condition" : ""));
            TestMachine t;
            t.load(0200, {01, 04220, 01, 01, kHLT});  // DWR skips past 0202
            t.s.A = 'X';
            t.s.P = 0200;
            t.s.print_delay = 0;
            Debugger& d = t.m.debugger;
            choose_path(d, observed);
            ASSERT_TRUE(d.set_breakpoint(breakpoint(0203, when)));
            EXPECT_EQ(d.run(), DebugStop::Breakpoint);
            EXPECT_EQ(t.s.P, 0203);
            EXPECT_EQ(d.instructions_executed(), 2u);
            EXPECT_EQ(d.breakpoints().front().hits, 1);
        }
    }
}

// ISZ reads and writes the word: one hit against the target, on either
// path, whether the word is watched on reads or on writes only.
TEST(PointStops, AnIszIsOneHit) {
    for (const bool observed : kPaths) {
        for (const bool on_read : {false, true}) {
            SCOPED_TRACE(std::string(observed ? "observed" : "predecoded") +
                         (on_read ? ", on reads" : ""));
            TestMachine t;
            // 0200-0202 no operations, 0203 ISZ 0250, 0204 JMP 0200.
            t.load(0200, {01, 01, 01, 03250, 01600});
            t.s.P = 0200;
            Debugger& d = t.m.debugger;
            choose_path(d, observed);
            ASSERT_TRUE(d.set_watchpoint(0250, on_read, 2));  // the third ISZ stops
            EXPECT_EQ(d.run(), DebugStop::Watchpoint);
            EXPECT_EQ(t.s.main_memory[0250], 3);
            EXPECT_EQ(t.s.P, 0204);
            EXPECT_EQ(d.watchpoints().front().hits, 3);
        }
    }
}

// A word watched on reads that the instruction also writes (ISZ, or STA I
// through a watched pointer): the run stops after the instruction, and
// memory holds what it wrote.
TEST(PointStops, AReadWatchLeavesTheWrittenWordWritten) {
    struct Case {
        const char* name;
        int32_t word;      // at 0202, after CLA; LDA 0240 (5)
        int32_t watched;   // on reads
        int32_t written;   // the word it writes
        int32_t value;     // and what it holds after
        int32_t stops_at;  // P
    };
    const Case cases[] = {
        {"ISZ", 03244, 0244, 0244, 1, 0203},
        {"ISZ I, the pointer watched", 07241, 0241, 0242, 010, 0203},
        {"ISZ I, the word watched", 07241, 0242, 0242, 010, 0203},
        {"STA I, the pointer watched", 05241, 0241, 0242, 5, 0203},
        {"JMS I, the pointer watched", 07641, 0241, 0242, 0203, 0243},
    };
    for (const bool observed : kPaths) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (observed ? ", observed" : ", predecoded"));
            TestMachine t;
            t.load(0200, {kCLA, 0640, c.word, kHLT});
            t.load(0240, {5, 0242, 7, kHLT, 0});
            t.s.P = 0200;
            Debugger& d = t.m.debugger;
            choose_path(d, observed);
            ASSERT_TRUE(d.set_watchpoint(c.watched, true));
            EXPECT_EQ(d.run(), DebugStop::Watchpoint);
            EXPECT_EQ(t.s.P, c.stops_at);
            EXPECT_EQ(t.s.main_memory[static_cast<size_t>(c.written)], c.value);
            EXPECT_EQ(d.instructions_executed(), 3u);
        }
    }
}

// Hits count in live runs and steps, never when the recorded past is gone
// over again; a reverse run honours conditions and the enabled flag, not hit
// targets.
TEST(ConditionalBreakpoints, HitsCountOnlyLiveAndReverseRunsFindTheConditionsHits) {
    TestMachine t;
    load_adding_loop(t);
    Debugger& d = t.m.debugger;
    d.set_history_length(1000);
    ASSERT_TRUE(d.set_breakpoint(breakpoint(0202, "A != 3")));
    EXPECT_EQ(d.run(), DebugStop::Breakpoint);  // A 1
    EXPECT_EQ(d.run(), DebugStop::Breakpoint);  // A 2, then A 3 passed over
    EXPECT_EQ(d.run(), DebugStop::Breakpoint);
    EXPECT_EQ(t.s.A, 4);
    EXPECT_EQ(d.breakpoints().front().hits, 3);

    d.step();  // the STA at the breakpoint, JMP, ADD: A 5 at the STA again,
    d.step();  // a step onto the breakpoint, a hit
    d.step();
    EXPECT_EQ(t.s.P, 0202);
    EXPECT_EQ(d.breakpoints().front().hits, 4);

    // Back before A 4's stop; forward again through the recorded past.
    EXPECT_EQ(d.step_back_by(6), 6u);
    EXPECT_EQ(t.s.A, 3);
    EXPECT_EQ(d.run(), DebugStop::Breakpoint);
    EXPECT_EQ(t.s.A, 4);
    EXPECT_EQ(d.breakpoints().front().hits, 4) << "replays count nothing";

    // Reverse continue: the condition's hits only, whatever the target.
    ASSERT_TRUE(d.set_breakpoint(breakpoint(0202, "A == 2 || A == 3", 100)));
    EXPECT_EQ(d.reverse_continue(), DebugStop::Breakpoint);
    EXPECT_EQ(t.s.P, 0202);
    EXPECT_EQ(t.s.A, 3);
    EXPECT_EQ(d.reverse_continue(), DebugStop::Breakpoint);
    EXPECT_EQ(t.s.A, 2);
    ASSERT_TRUE(d.set_breakpoint_enabled(0202, false));
    EXPECT_EQ(d.reverse_continue(), DebugStop::Oldest);
    EXPECT_EQ(d.breakpoints().front().hits, 0);
}

// Steps recorded one by one and gone over again by a run after a step back:
// the run stops where a step ended on a breakpoint, as a live run would.
TEST(ConditionalBreakpoints, AReplayedStepStopsOnTheBreakpointItEndsOn) {
    TestMachine t;
    load_adding_loop(t);
    Debugger& d = t.m.debugger;
    d.set_history_length(1000);
    for (int i = 0; i < 6; ++i) d.step();  // CLA ADD STA JMP ADD STA
    ASSERT_TRUE(d.set_breakpoint(breakpoint(0202, "A == 2")));
    ASSERT_EQ(d.step_back_by(6), 6u);
    EXPECT_EQ(d.run(), DebugStop::Breakpoint);
    EXPECT_EQ(d.instructions_executed(), 5u) << "after the second ADD, in the recorded past";
    EXPECT_EQ(t.s.A, 2);
    EXPECT_EQ(d.breakpoints().front().hits, 0);
}

}  // namespace
}  // namespace h112
