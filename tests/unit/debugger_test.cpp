// The debugging core: breakpoints and watchpoints with their ignore counts,
// runs from the front panel, the history and its wrap-around, and stepping
// back over every kind of instruction.
#include "debug/debugger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "cpu/instructions.h"
#include "cpu/run_control.h"
#include "devices/cassette.h"
#include "devices/keyboard.h"
#include "devices/paste.h"
#include "machine_snapshot.h"
#include "panel/controls.h"
#include "panel/front_panel.h"
#include "temp_dir.h"
#include "test_machine.h"

namespace h112 {
namespace {

using test::difference;
using test::snapshot;
using test::Snapshot;
using test::TestMachine;

// 0200-0204 no operations, 0205 ISZ 0250, 0206 JMP 0200: each pass counts
// itself in 0250.
void load_counting_loop(TestMachine& t) {
    t.load(0200, {01, 01, 01, 01, 01, 03250, 01600});
    t.s.P = 0200;
}

// CLA, then ADD 0220 (1), STA 0221, JMP 0201: A counts 1, 2, 3 ...
void load_adding_loop(TestMachine& t) {
    t.load(0200, {kCLA, 02220, 01221, 01601});
    t.s.main_memory[0220] = 1;
    t.s.P = 0200;
}

TEST(Breakpoints, StopRunsOnceTheirIgnoreCountIsUsedUp) {
    TestMachine t;
    load_counting_loop(t);
    Debugger& d = t.m.debugger;
    EXPECT_FALSE(d.set_breakpoint(020000));
    EXPECT_FALSE(d.set_breakpoint(-1));
    ASSERT_TRUE(d.set_breakpoint(0205, 2));
    EXPECT_TRUE(d.active());

    EXPECT_EQ(d.run(), DebugStop::Breakpoint);
    EXPECT_EQ(t.s.P, 0205) << "before the instruction at the breakpoint";
    EXPECT_EQ(t.s.main_memory[0250], 2) << "two arrivals passed over";
    EXPECT_EQ(t.s.running, 0);
    EXPECT_EQ(d.breakpoints().front().ignore_count, 0);
    EXPECT_EQ(d.instructions_executed(), 19u);

    // A run from the breakpoint passes it; a second one ahead stops it first.
    d.set_breakpoint(0203);
    EXPECT_EQ(d.run(), DebugStop::Breakpoint);
    EXPECT_EQ(t.s.P, 0203);
    EXPECT_EQ(t.s.main_memory[0250], 3);
    EXPECT_EQ(d.breakpoints().size(), 2u);

    // The Break window's address stops the run as always.
    t.s.break_address = 0204;
    EXPECT_EQ(d.run(), DebugStop::None);
    EXPECT_EQ(t.s.P, 0204);
    t.s.break_address = kBreakWindowClosed;

    d.clear_breakpoint(0203);
    d.clear_breakpoint(0205);
    EXPECT_FALSE(d.active());
    EXPECT_EQ(d.run(100), DebugStop::None) << "nothing stops the run now but its limit";
    EXPECT_EQ(d.instructions_executed(), 19u + 5 + 1 + 100);
}

TEST(Breakpoints, RunsAndStepsFromTheFrontPanelAreWatched) {
    TestMachine t;
    load_counting_loop(t);
    Debugger& d = t.m.debugger;
    d.set_breakpoint(0206);
    d.set_history_length(100);

    handle_panel_event(t.m.panel, {EventKind::Control, kStart});  // a single step
    EXPECT_EQ(d.history_size(), 1u);
    handle_panel_event(t.m.panel, {EventKind::Control, kRunStop});
    handle_panel_event(t.m.panel, {EventKind::Control, kStart});
    EXPECT_EQ(t.s.P, 0206);
    EXPECT_EQ(t.s.running, 0);
    EXPECT_EQ(d.last_stop(), DebugStop::Breakpoint);
    EXPECT_EQ(d.history_size(), 6u);
}

// CLA; LDA 0240; ADD I 0241 (the pointer 0241 names 0242); STA 0243;
// ISZ 0244; JMS 0250, which continues at 0251 with HLT.
void load_touching_program(TestMachine& t) {
    t.load(0200, {kCLA, 0640, 06241, 01243, 03244, 03650});
    t.load(0240, {5, 0242, 7, 0, 0});
    t.load(0250, {0, kHLT});
    t.s.P = 0200;
}

TEST(Watchpoints, StopAfterTheInstructionThatWroteOrReadTheWord) {
    struct Case {
        int32_t address;
        bool on_read;
        int32_t stops_at;  // P after the stop, or -1 for no stop
    };
    const std::vector<Case> cases = {
        {0243, false, 0204},  // STA
        {0244, false, 0205},  // ISZ
        {0250, false, 0251},  // JMS writes its return address
        {0240, false, -1},    // only read
        {0240, true, 0202},   // LDA
        {0241, true, 0203},   // the pointer of ADD I
        {0242, true, 0203},   // the operand of ADD I
        {0244, true, 0205},   // ISZ reads too
        {0201, true, -1},     // fetching an instruction is not reading it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "watch 0" << std::oct << c.address << (c.on_read ? " on reads" : ""));
        TestMachine forward;
        load_touching_program(forward);
        ASSERT_TRUE(forward.m.debugger.set_watchpoint(c.address, c.on_read));
        const DebugStop stop = forward.m.debugger.run();
        EXPECT_EQ(stop, c.stops_at < 0 ? DebugStop::None : DebugStop::Watchpoint);
        EXPECT_EQ(forward.s.P, c.stops_at < 0 ? 0252 : c.stops_at);

        // Run to the end and back: the reverse run stops where the forward
        // one did, in the same state.
        TestMachine back;
        load_touching_program(back);
        const Snapshot start = snapshot(back.m);
        back.m.debugger.set_history_length(100);
        back.m.debugger.run();
        back.m.debugger.set_watchpoint(c.address, c.on_read);
        if (c.stops_at < 0) {
            EXPECT_EQ(back.m.debugger.reverse_continue(), DebugStop::Oldest);
            EXPECT_EQ(difference(start, snapshot(back.m)), "");
        } else {
            EXPECT_EQ(back.m.debugger.reverse_continue(), DebugStop::Watchpoint);
            EXPECT_EQ(difference(snapshot(forward.m), snapshot(back.m)), "");
        }
    }
}

TEST(Watchpoints, IgnoreCountsPassOverWrites) {
    TestMachine t;
    load_counting_loop(t);
    Debugger& d = t.m.debugger;
    EXPECT_FALSE(d.set_watchpoint(020000));
    d.set_watchpoint(0250, false, 2);
    EXPECT_EQ(d.run(), DebugStop::Watchpoint);
    EXPECT_EQ(t.s.main_memory[0250], 3);
    EXPECT_EQ(t.s.P, 0206);
    EXPECT_EQ(d.watchpoints().front().ignore_count, 0);
    d.clear_watchpoint(0250);
    EXPECT_TRUE(d.watchpoints().empty());
    EXPECT_FALSE(d.active());
}

// An instruction word of a table, and where P stands after it.
struct WordCase {
    const char* name;
    int32_t word;
    int32_t P;
};

// An I/O instruction runs alone, outside the recorded stretch: a breakpoint
// on the word after it, skipped to or not, stops the run there all the same.
TEST(Breakpoints, StopOnTheWordAfterAnIoInstruction) {
    const WordCase cases[] = {
        {"DWR, which skips", 04220, 0202},
        {"KRDP with nothing typed, which does not", 04020, 0201},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine t;
        t.load(0200, {c.word, 01, 01, kHLT});
        t.s.A = 'X';
        t.s.P = 0200;
        t.s.print_delay = 0;
        Debugger& d = t.m.debugger;
        ASSERT_TRUE(d.set_breakpoint(c.P));
        EXPECT_EQ(d.run(), DebugStop::Breakpoint);
        EXPECT_EQ(t.s.P, c.P);
        EXPECT_EQ(d.instructions_executed(), 1u);
    }
}

// ISZ reads the word it writes: watched on reads too, each ISZ is one hit
// against the ignore count, not two.
TEST(Watchpoints, AnIszIsOneHitOfAWordWatchedOnReads) {
    TestMachine t;
    load_counting_loop(t);
    Debugger& d = t.m.debugger;
    ASSERT_TRUE(d.set_watchpoint(0250, true, 1));
    EXPECT_EQ(d.run(), DebugStop::Watchpoint);
    EXPECT_EQ(t.s.main_memory[0250], 2) << "the first ISZ passed over, the second stopped";
    EXPECT_EQ(t.s.P, 0206);
    EXPECT_EQ(d.watchpoints().front().ignore_count, 0);
}

// An instruction that writes one word and reads a watched pointer: the
// reverse run looks at memory as it was before the instruction to find the
// read, and leaves the written word as the instruction left it.
TEST(ReverseContinue, StopsAfterAWriteThroughAWatchedPointerWithTheWordWritten) {
    const WordCase cases[] = {
        {"STA I", 05241, 0203},
        {"ISZ I", 07241, 0203},
        {"JMS I", 07641, 0243},
    };
    // CLA; LDA 0240 (5); the instruction through the pointer 0241, which
    // names 0242 (7); HLT, and HLT at 0243 for the JMS.
    const auto load = [](TestMachine& t, int32_t word) {
        t.load(0200, {kCLA, 0640, word, kHLT});
        t.load(0240, {5, 0242, 7, kHLT});
        t.s.P = 0200;
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine forward;
        load(forward, c.word);
        ASSERT_TRUE(forward.m.debugger.set_watchpoint(0241, true));
        ASSERT_EQ(forward.m.debugger.run(), DebugStop::Watchpoint);
        EXPECT_EQ(forward.s.P, c.P);

        TestMachine back;
        load(back, c.word);
        back.m.debugger.set_history_length(100);
        back.m.debugger.run();
        back.m.debugger.set_watchpoint(0241, true);
        EXPECT_EQ(back.m.debugger.reverse_continue(), DebugStop::Watchpoint);
        EXPECT_EQ(difference(snapshot(forward.m), snapshot(back.m)), "");
    }
}

TEST(ReverseContinue, StopsAtEachEarlierArrivalAtABreakpointThenAtTheOldest) {
    TestMachine t;
    load_counting_loop(t);
    const Snapshot start = snapshot(t.m);
    Debugger& d = t.m.debugger;
    d.set_history_length(1000);
    d.run(30);  // four passes and two instructions
    d.set_breakpoint(0205);
    for (int32_t count = 3; count >= 0; --count) {
        ASSERT_EQ(d.reverse_continue(), DebugStop::Breakpoint);
        EXPECT_EQ(t.s.P, 0205);
        EXPECT_EQ(t.s.main_memory[0250], count);
    }
    EXPECT_EQ(d.reverse_continue(), DebugStop::Oldest);
    t.s.running = 0;  // left lit by the step limit: what the machine does now is not history
    EXPECT_EQ(difference(start, snapshot(t.m)), "");
    EXPECT_EQ(d.instructions_executed(), 0u);
    EXPECT_EQ(d.reverse_continue(), DebugStop::Oldest) << "nothing left to go back over";
}

TEST(History, KeepsTheLastInstructionsAsTheyLeftTheMachine) {
    // What each instruction left, from single steps of a machine of its own.
    TestMachine reference;
    load_adding_loop(reference);
    reference.s.running = 1;  // counting for the lamps as a run does
    std::vector<HistoryEntry> executed;
    std::vector<Snapshot> states{snapshot(reference.m)};
    for (int32_t i = 0; i < 16; ++i) {
        const int32_t at = reference.s.P;
        step(reference.s, reference.m);
        executed.push_back(
            {at, reference.s.W, reference.s.A, reference.s.carry, reference.s.upper_bank});
        states.push_back(snapshot(reference.m));
    }
    auto expect_last = [&](Debugger& d, size_t count, size_t done) {
        ASSERT_EQ(d.history_size(), count);
        for (size_t i = 0; i < count; ++i) {
            const HistoryEntry want = executed[done - count + i];
            const HistoryEntry got = d.history_entry(i);
            EXPECT_EQ(got.address, want.address) << "entry " << i;
            EXPECT_EQ(got.word, want.word) << "entry " << i;
            EXPECT_EQ(got.A, want.A) << "entry " << i;
        }
    };

    TestMachine t;
    load_adding_loop(t);
    Debugger& d = t.m.debugger;
    EXPECT_FALSE(d.set_history_length(Debugger::kMaxHistory + 1));
    ASSERT_TRUE(d.set_history_length(5));
    d.run(12);
    expect_last(d, 5, 12);  // round the ring more than twice
    d.set_history_length(3);
    expect_last(d, 3, 12);
    d.set_history_length(10);
    d.run(4);
    expect_last(d, 7, 16);

    for (int32_t i = 0; i < 7; ++i) ASSERT_TRUE(d.step_back());
    EXPECT_FALSE(d.step_back());
    EXPECT_EQ(difference(states[9], snapshot(t.m)), "");

    d.set_history_length(0);
    EXPECT_FALSE(d.active());
    EXPECT_EQ(d.history_size(), 0u);
}

TEST(History, AnEventThatChangesItDuringAPrintLeavesItConsistent) {
    TestMachine t;
    t.load(0200, {04202, 0, 01600});  // PRT, which skips; JMP 0200
    t.s.A = 'X';
    t.s.P = 0200;
    t.s.print_delay = 0;
    Debugger& d = t.m.debugger;
    d.set_history_length(100);
    // The printer delay lets the event through inside the first PRT.
    const WindowId probe = t.platform.open_window(
        {"probe", 0, 0, 10, 10}, [&](const WindowEvent&) { d.set_history_length(50); });
    t.platform.post(probe, {EventKind::Control, 1});
    d.run(20);
    const Snapshot end = snapshot(t.m);

    const size_t kept = d.history_size();
    EXPECT_EQ(kept, 20u) << "the history reaches on over the change";
    for (size_t i = 0; i < kept; ++i) ASSERT_TRUE(d.step_back());
    EXPECT_EQ(t.s.P, kept % 2 == 0 ? 0200 : 0202);
    d.run(static_cast<uint64_t>(kept));
    t.s.running = end.state.running;
    EXPECT_EQ(difference(end, snapshot(t.m)), "");
}

// A register changed between two instructions (by the panel, an event):
// the history shows each instruction with the registers it left, not those
// found before the next; and once stepped back over, the instructions
// recorded again show what they left this time.
TEST(History, ShowsWhatEachInstructionLeftWhenEventsChangedTheRegistersAfter) {
    TestMachine t;
    t.load(0200, {0640, 01, 01});  // LDA 0240; two no operations
    t.s.main_memory[0240] = 5;
    t.s.P = 0200;
    Debugger& d = t.m.debugger;
    d.set_history_length(10);
    // A and carry after each recorded instruction, oldest first.
    const auto recorded = [&d] {
        std::vector<std::pair<int32_t, int32_t>> registers;
        for (size_t i = 0; i < d.history_size(); ++i)
            registers.emplace_back(d.history_entry(i).A, d.history_entry(i).carry);
        return registers;
    };
    d.step();
    t.s.A = 077;
    t.s.carry = 1;
    d.step();
    d.step();
    EXPECT_EQ(recorded(), (std::vector<std::pair<int32_t, int32_t>>{{5, 0}, {077, 1}, {077, 1}}));

    for (int i = 0; i < 3; ++i) ASSERT_TRUE(d.step_back());
    EXPECT_EQ(t.s.A, 0);
    t.s.main_memory[0240] = 6;
    d.step();
    d.step();
    EXPECT_EQ(recorded(), (std::vector<std::pair<int32_t, int32_t>>{{6, 0}, {6, 0}}));
}

// --- Stepping back --------------------------------------------------------------------------

// Every kind of instruction, from one state that each can change: A, carry,
// memory words with a pointer, keys typed and pasted, text on the display
// with the cursor on its last line, a marked cassette.
TEST(StepBack, UndoesEachKindOfInstructionAndTheStepRepeatsIt) {
    struct Case {
        const char* name;
        int32_t word;
        int32_t A = 05;
        int32_t P = 0200;
    };
    const std::vector<Case> cases = {
        {"LDA", 0640},
        {"STA", 01243},
        {"STA I", 05241},
        {"STA I over its own pointer", 05245},
        {"JMP", 01640},
        {"ADD with a carry out", 02242, 1},
        {"AND", 02640},
        {"ISZ that skips", 03242},
        {"JMS", 03644},
        {"JMS I", 07241},
        {"HLT", kHLT},
        {"CMA", kCMA},
        {"NEG", kNEG},
        {"RBK", kRBK},
        {"RCY", kRCY},
        {"SBK", kSBK},
        {"CLA", kCLA},
        {"SHR 3", 0103},
        {"ASR 2", 0122, 04001},
        {"ROR 5", 0145},
        {"SKCS", 0204},
        {"SKZE", 0202, 0},
        {"a word of no operation", 01},
        {"a word beyond 12 bits", -1},
        {"a fetch into the upper bank", 01, 05, 07777},
        {"a fetch past the end of memory", 01, 05, 017777},
        {"KRD", 04001},
        {"KRDP", 04020},
        {"TRD", 04010},
        {"SKTM", 04110},
        {"SKTP", 04111},
        {"PRT", 04202, 'Q'},
        {"PRT of a carriage return, which scrolls", 04202, 015},
        {"TWR", 04210},
        {"DWR", 04220, 'Z'},
        {"TDWR", 04230, 'Y'},
        {"TOW", 04310},
        {"TOR", 04311},
        {"TCL", 04312},
        {"DCL", 04320},
        {"DHM", 04321},
        {"DRT", 04322},
    };
    test::TempDir dir;
    test::ScopedWorkingDirectory in(dir.dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine t;
        MachineState& s = t.s;
        t.load(0240, {01234, 0242, 07777, 0, 0, 0245});
        s.main_memory[static_cast<size_t>(c.P)] = c.word;
        s.P = c.P;
        s.A = c.A;
        s.carry = 1;
        s.print_delay = 0;
        Devices& devices = t.m.devices;
        keyboard_input(devices, 'a');
        keyboard_input(devices, 'b');
        begin_paste(devices, "cd\n");
        devices.display.display_lines[0] = "HELLO";
        devices.display.display_lines[19] = "LAST";
        devices.display.cursor_x = 60;
        devices.display.cursor_y = kBottomLineY;
        devices.display.cursor_line = kDisplayRows - 1;
        take_cassette_name(devices, ".tape");
        Debugger& d = t.m.debugger;
        d.set_history_length(1);

        const Snapshot before = snapshot(t.m);
        d.step();
        const Snapshot after = snapshot(t.m);
        ASSERT_TRUE(d.step_back());
        EXPECT_EQ(difference(before, snapshot(t.m)), "") << "stepped back";
        EXPECT_FALSE(d.step_back());
        d.step();
        EXPECT_EQ(difference(after, snapshot(t.m)), "") << "stepped again";
        t.m.word_file.close();
    }
}

TEST(StepBack, UndoesWhatEventsChangedSinceTheInstruction) {
    TestMachine t;
    t.load(0200, {04220, 0, 04020});  // DWR, which skips; KRDP with nothing typed
    t.s.A = 'X';
    t.s.P = 0200;
    Debugger& d = t.m.debugger;
    d.set_history_length(10);
    const Snapshot before = snapshot(t.m);
    d.step();
    d.step();
    ASSERT_TRUE(d.step_back());
    // Typed while stopped between the two: undone with the write before it.
    keyboard_input(t.m.devices, 'k');
    t.m.devices.display.display_lines[3] = "typed over";
    ASSERT_TRUE(d.step_back());
    EXPECT_EQ(difference(before, snapshot(t.m)), "");
    // Typed there, the key made a new present at that instant, which going
    // forward again comes back to: KRDP finds it.
    d.run(2);
    EXPECT_EQ(t.s.P, 0204) << "the key typed at that instant is there again";
}

}  // namespace
}  // namespace h112
