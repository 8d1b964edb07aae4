// Step over, into and out of the machine's subroutines, the call stack read
// from memory, and edits made while stopped kept through stepping back and
// forward.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/instructions.h"
#include "cpu/io_words.h"
#include "debug/debugger.h"
#include "machine_snapshot.h"
#include "test_machine.h"

namespace h112 {
namespace {

using test::difference;
using test::snapshot;
using test::TestMachine;

// 0200 CLA; 0201 JMS PRINT (0210); 0202 JMS SKIP (0220), which returns past
// the word after it; 0203 HLT (passed over); 0204 HLT.
// PRINT (0210): ADD ONE; JMS INNER (0230); JMP I PRINT.
// SKIP (0220): ISZ SKIP; JMP I SKIP.
// INNER (0230): ADD ONE; JMP I INNER.  ONE (0240): 1.
void load_calls(TestMachine& t) {
    t.load(0200, {kCLA, 03610, 03620, kHLT, kHLT});
    t.load(0210, {0, 02240, 03630, 05610});
    t.load(0220, {0, 03220, 05620});
    t.load(0230, {0, 02240, 05630});
    t.s.main_memory[0240] = 1;
    t.s.P = 0200;
}

std::string frames_text(const std::vector<Frame>& frames) {
    std::string text;
    for (const Frame& f : frames) {
        char line[64];
        std::snprintf(line, sizeof line, "%05o<-%05o@%05o ", static_cast<unsigned>(f.entry),
                      static_cast<unsigned>(f.return_address), static_cast<unsigned>(f.call_site));
        text += line;
    }
    return text;
}

TEST(StepOver, RunsAJmsToItsReturnAndStepsAnythingElse) {
    // Without the history, with it, and on the observed path (a trace).
    for (const int way : {0, 1, 2}) {
        SCOPED_TRACE(way == 0 ? "without the history" : way == 1 ? "with it" : "traced");
        TestMachine t;
        load_calls(t);
        Debugger& d = t.m.debugger;
        d.set_history_length(way == 1 ? 1000 : 0);
        if (way == 2) d.set_trace([](const HistoryEntry&) {});
        EXPECT_EQ(d.step_over(), DebugStop::Stepped);  // CLA: one step
        EXPECT_EQ(t.s.P, 0201);
        EXPECT_EQ(d.step_over(), DebugStop::Stepped);  // PRINT, INNER within it
        EXPECT_EQ(t.s.P, 0202);
        EXPECT_EQ(t.s.A, 2);
        EXPECT_EQ(d.instructions_executed(), 7u);
        // SKIP's ISZ of its entry word reads it too, and does not end the
        // step; its return, past the word after the JMS, does.
        EXPECT_EQ(d.step_over(), DebugStop::Stepped);
        EXPECT_EQ(t.s.P, 0204);
        EXPECT_EQ(d.last_stop(), DebugStop::Stepped);
        EXPECT_TRUE(d.watchpoints().empty()) << "the step's own watch is none of the user's";
        EXPECT_EQ(d.active(), way == 2);
        EXPECT_EQ(d.step_over(), DebugStop::Stepped);  // the HLT
        EXPECT_EQ(t.s.P, 0205);
    }
}

TEST(StepOver, StopsAtBreakpointsWatchpointsAndHaltsOnTheWay) {
    // A breakpoint in the subroutine called, on its first word and deeper.
    for (const int32_t at : {0211, 0231}) {
        TestMachine t;
        load_calls(t);
        t.s.P = 0201;
        Debugger& d = t.m.debugger;
        d.set_breakpoint(at);
        EXPECT_EQ(d.step_over(), DebugStop::Breakpoint);
        EXPECT_EQ(t.s.P, at);
        EXPECT_EQ(d.breakpoints().front().hits, 1);
        EXPECT_EQ(d.step_out(), DebugStop::Stepped) << "then out of where it stopped";
        EXPECT_EQ(t.s.P, at == 0211 ? 0202 : 0213);
    }
    {
        TestMachine t;
        load_calls(t);
        t.s.P = 0201;
        Debugger& d = t.m.debugger;
        d.set_watchpoint(0240, true);  // ONE, read by ADD
        EXPECT_EQ(d.step_over(), DebugStop::Watchpoint);
        EXPECT_EQ(t.s.P, 0212);
    }
    {
        TestMachine t;
        load_calls(t);
        t.s.P = 0201;
        t.s.main_memory[0231] = kHLT;  // INNER halts
        EXPECT_EQ(t.m.debugger.step_over(), DebugStop::None);
        EXPECT_EQ(t.s.P, 0232);
        EXPECT_EQ(t.s.running, 0);
    }
    {
        TestMachine t;
        load_calls(t);
        t.s.P = 0201;
        t.s.main_memory[0231] = 01631;  // INNER loops on itself
        EXPECT_EQ(t.m.debugger.step_over(100), DebugStop::None) << "the limit ends it";
        EXPECT_EQ(t.m.debugger.instructions_executed(), 100u);
    }
}

TEST(StepInto, IsOneInstruction) {
    TestMachine t;
    load_calls(t);
    t.s.P = 0201;
    EXPECT_EQ(t.m.debugger.step_into(), DebugStop::Stepped);
    EXPECT_EQ(t.s.P, 0211);
    EXPECT_EQ(t.s.main_memory[0210], 0202);
}

TEST(StepOut, RunsUntilTheCurrentSubroutineReturnsThroughItsEntry) {
    TestMachine t;
    load_calls(t);
    Debugger& d = t.m.debugger;
    EXPECT_EQ(d.step_out(), DebugStop::NotInSubroutine);
    EXPECT_EQ(d.instructions_executed(), 0u) << "nothing ran";
    EXPECT_EQ(t.s.P, 0200);

    d.step();
    d.step_into();  // into PRINT
    d.step();
    d.step_into();  // into INNER
    ASSERT_EQ(t.s.P, 0231);
    EXPECT_EQ(frames_text(d.call_stack()), "00230<-00213@00212 00210<-00202@00201 ");
    EXPECT_EQ(d.step_out(), DebugStop::Stepped);
    EXPECT_EQ(t.s.P, 0213);
    EXPECT_EQ(frames_text(d.call_stack()), "00210<-00202@00201 ");
    EXPECT_EQ(d.step_out(), DebugStop::Stepped);
    EXPECT_EQ(t.s.P, 0202);
    EXPECT_TRUE(d.call_stack().empty());
    EXPECT_EQ(d.step_out(), DebugStop::NotInSubroutine);
    EXPECT_EQ(t.s.P, 0202);
}

// Stepped back, a step over or out goes over the recorded past as run()
// does, and ends where the live one ended, in the same state.
TEST(StepOut, SteppedBackReplaysToTheSameReturn) {
    TestMachine live;
    load_calls(live);
    live.s.P = 0201;
    live.m.debugger.step_over();

    TestMachine t;
    load_calls(t);
    t.s.P = 0201;
    Debugger& d = t.m.debugger;
    d.set_history_length(1000);
    d.run();  // to the HLT at 0204
    ASSERT_EQ(d.step_back_by(10), 10u);
    ASSERT_EQ(t.s.P, 0201);
    EXPECT_EQ(d.step_over(), DebugStop::Stepped);
    EXPECT_EQ(t.s.P, live.s.P);
    EXPECT_EQ(t.s.A, live.s.A);
    EXPECT_EQ(t.s.main_memory, live.s.main_memory);
    EXPECT_LT(d.instructions_executed(), d.newest_recorded()) << "still in the recorded past";

    ASSERT_EQ(d.step_back_by(3), 3u);  // into INNER, at its ADD
    ASSERT_EQ(t.s.P, 0231);
    EXPECT_EQ(d.step_out(), DebugStop::Stepped);
    EXPECT_EQ(t.s.P, 0213);
}

TEST(CallStack, ReadsTheJmsChainFromMemory) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, std::vector<int32_t>>> words;
        int32_t P;
        int32_t upper_bank;
        const char* frames;
    };
    const std::vector<Case> cases = {
        {"not in one", {{0200, {kCLA, kHLT}}}, 0201, 0, ""},
        {"JMS I through a pointer, upper_bank 0",
         {{0300, {07740}}, {0310, {0301, kCLA, 05710}}, {0340, {0310}}},
         0311,
         0,
         "00310<-00301@00300 "},
        {"the pointer names another bank's word with upper_bank 1",
         {{0300, {07740}}, {0310, {0301, kCLA, 05710}}, {0340, {0310}}},
         0311,
         1,
         ""},
        {"in the upper bank",
         {{010200, {03610}}, {010210, {0201, kCLA, 05610}}},
         010211,
         1,
         "10210<-10201@10200 "},
        {"called from the lower bank's last word, returning to the upper bank's first",
         {{07777, {03700}}, {010100, {0, kCLA, 05500}}},
         010101,
         1,
         "10100<-10000@07777 "},
        // A routine that has returned keeps its return address in its
        // entry, but no JMP I through it lies ahead: not an active one.
        {"returned", {{0200, {03610, kCLA}}, {0210, {0201, kCLA, 05610}}}, 0213, 0, ""},
        // The return behind P, in a loop that jumps back to before it.
        {"the return behind P, the loop's jump back ahead",
         {{0200, {03610}}, {0210, {0201, kCLA, 0302, 05610, kCLA, 01611}}},
         0214,
         0,
         "00210<-00201@00200 "},
        // PRT; JMP .-1 waits for the printer past the return, then the loop
        // goes on: the wait loop is passed over for the jump back.
        {"the return behind P, a wait loop before the jump back",
         {{0200, {03610}}, {0210, {0201, kCLA, 0302, 05610, kPRT, 01614, kCLA, 01611}}},
         0214,
         0,
         "00210<-00201@00200 "},
        {"past a returned routine, a loop that jumps back to its own start",
         {{0200, {03610}}, {0210, {0201, kCLA, 05610}}, {0220, {kCLA, 01620}}},
         0221,
         0,
         ""},
        {"an entry holding more than a JMS stores",
         {{0200, {03610}}, {0210, {010201, kCLA, 05610}}},
         0211,
         0,
         ""},
        // A routine that calls itself: the chain stops at the repeat.
        {"a routine that calls itself",
         {{0200, {03610}}, {0210, {0213, kCLA, 03610, 05610}}},
         0211,
         0,
         "00210<-00213@00212 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine t;
        for (const auto& [at, words] : c.words) {
            for (size_t i = 0; i < words.size(); ++i)
                t.s.main_memory[static_cast<size_t>(at) + i] = words[i];
        }
        t.s.P = c.P;
        t.s.upper_bank = c.upper_bank;
        EXPECT_EQ(frames_text(t.m.debugger.call_stack()), c.frames);
    }
}

TEST(CallStack, StopsAtSixtyFourFrames) {
    // Seventy routines of four words, each calling the next: ENTRY: 0;
    // JMS I NEXT; JMP I ENTRY; NEXT: the next one's entry.
    TestMachine t;
    std::vector<int32_t> entries;
    for (int32_t k = 0; k < 70; ++k) entries.push_back(0400 + 4 * k);
    for (size_t k = 0; k < entries.size(); ++k) {
        const int32_t e = entries[k];
        const int32_t next = k + 1 < entries.size() ? entries[k + 1] : e;
        t.load(e, {k > 0 ? entries[k - 1] + 2 : 0, 07600 | ((e + 3) & 0177), 05600 | (e & 0177),
                   next});
    }
    t.s.P = entries.back() + 1;
    const std::vector<Frame> frames = t.m.debugger.call_stack();
    ASSERT_EQ(frames.size(), 64u);
    EXPECT_EQ(frames.front().entry, entries.back());
    EXPECT_EQ(frames.front().call_site, entries[entries.size() - 2] + 1);
    EXPECT_EQ(frames.front().return_address, entries[entries.size() - 2] + 2);
    EXPECT_EQ(frames.back().entry, entries[entries.size() - 64]);
}

// A word or a register edited while stopped is part of the machine at that
// instant: stepping back shows the machine before the edit, and coming
// forward again to that instant finds it, whether the edit was made at the
// newest instant or after a step back (which made that instant the newest).
TEST(Edits, AreKeptThroughSteppingBackAndForward) {
    for (const uint64_t back : {uint64_t{0}, uint64_t{3}}) {
        SCOPED_TRACE(back == 0 ? "at the newest instant" : "after a step back");
        TestMachine t;
        // 0200-0204 no operations, 0205 ISZ 0250, 0206 JMP 0200.
        t.load(0200, {01, 01, 01, 01, 01, 03250, 01600});
        t.s.P = 0200;
        Debugger& d = t.m.debugger;
        d.set_history_length(1000);
        d.run(20);
        ASSERT_EQ(d.step_back_by(back), back);
        t.s.main_memory[0300] = 05;  // as the memory view stores a word
        t.s.main_memory[0250] = 0100;
        t.s.A = 0777;
        const test::Snapshot edited = snapshot(t.m);

        ASSERT_TRUE(d.step_back());
        EXPECT_EQ(t.s.main_memory[0300], 0) << "before the edit";
        d.step();
        EXPECT_EQ(difference(edited, snapshot(t.m)), "") << "forward again, the edit is there";
        ASSERT_EQ(d.step_back_by(5), 5u);
        EXPECT_EQ(d.run(5), DebugStop::None);
        EXPECT_EQ(difference(edited, snapshot(t.m)), "") << "and again by a run";
        // The history now goes on from the edit.
        d.run(7);
        EXPECT_EQ(t.s.main_memory[0250], 0101);
        EXPECT_EQ(d.history_size(), 20u - back + 7);
    }
}

}  // namespace
}  // namespace h112
