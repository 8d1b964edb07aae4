// Stepping back is exact: random programs, with keys pasted in, the
// teletype printing, the video display and tapes, run forward, stepped back
// instruction by instruction to their start and run forward again, match a
// machine that ran them once without the debugger, state by state.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cpu/forwarding_hooks.h"
#include "cpu/instructions.h"
#include "cpu/run_control.h"
#include "debug/debugger.h"
#include "devices/cassette.h"
#include "devices/paste.h"
#include "fuzz/check_support.h"
#include "fuzz/run_loop_check.h"
#include "machine_snapshot.h"
#include "panel/menus.h"
#include "storage/word_file.h"
#include "temp_dir.h"
#include "test_machine.h"

namespace h112 {
namespace {

using test::TestMachine;

// The I/O words that act: the keyboards, the tape, the printer, the display.
constexpr std::array<int32_t, 15> kIoWords{04001, 04020, 04010, 04110, 04111, 04202, 04210, 04220,
                                           04230, 04310, 04311, 04312, 04320, 04321, 04322};
constexpr std::array<int32_t, 12> kOperateWords{kHLT, kCMA, kNEG, kRBK, kRCY, kSBK,
                                                kCLA, 0103, 0127, 0142, 0201, 0304};

// Memory of random instructions, I/O words and data, a few words beyond
// 12 bits among them.
Memory random_memory(std::mt19937& engine) {
    auto random = [&engine] { return static_cast<uint32_t>(engine()); };
    Memory memory{};
    for (int32_t& word : memory) {
        const uint32_t kind = random() % 100;
        if (kind < 45) {
            const auto opcode = static_cast<int32_t>(1 + random() % 7) << 8;
            word =
                opcode | static_cast<int32_t>(random() & (kIndirectBit | kPageBit | kOffsetField));
        } else if (kind < 57) {
            word = kOperateWords[random() % kOperateWords.size()];
        } else if (kind < 80) {
            word = kIoWords[random() % kIoWords.size()];
        } else if (kind < 98) {
            word = static_cast<int32_t>(random() & kWordMask);
        } else {
            word = static_cast<int32_t>(random());
        }
    }
    return memory;
}

// The machine as each run starts: the program, RN/STP lit, a fast lamp
// throttle, no printer delay, keys pasted, text on the display with the
// cursor on its last line (the next carriage return printed scrolls), a
// cassette of its own.
void prepare(TestMachine& t, const Memory& memory, int32_t start) {
    t.s.main_memory = memory;
    t.s.P = start;
    t.s.running = 1;
    t.s.lamp_refresh_interval = 7;
    t.s.print_delay = 0;
    take_cassette_name(t.m.devices, ".tape");
    begin_paste(t.m.devices, "Hello, world\nA SECOND LINE\r\n12345\n");
    DisplayText& display = t.m.devices.display;
    for (int32_t row = 0; row < kDisplayRows; ++row)
        display.display_lines[static_cast<size_t>(row)] = "ROW " + std::to_string(row);
    display.cursor_line = kDisplayRows - 1;
    display.cursor_y = kBottomLineY;
    display.cursor_x = 90;
}

// An operator who presses RN/STP again whenever the program halts, so that
// every instruction is executed the same way.
void keep_running(TestMachine& t) {
    if (t.s.running == 0) t.s.running = 1;
}

void remove_tapes(const test::TempDir& dir) {
    for (const std::string& name : dir.entries()) std::filesystem::remove_all(dir.path(name));
}

TEST(StepBackExactness, RandomProgramsForwardBackAndForwardAgain) {
    // Random programs soon settle in a loop of their own: many short ones.
    constexpr int32_t kSteps = 800;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const Memory memory = random_memory(random);
        const auto start = static_cast<int32_t>(random() & kAddressMask);

        // The fresh run, one instruction at a time on the fast path.
        std::vector<test::Snapshot> states;
        {
            test::TempDir tapes;
            test::ScopedWorkingDirectory in(tapes.dir());
            TestMachine fresh;
            prepare(fresh, memory, start);
            states.push_back(test::snapshot(fresh.m));
            for (int32_t i = 0; i < kSteps; ++i) {
                run_loop(fresh.s, fresh.m, 1);
                keep_running(fresh);
                states.push_back(test::snapshot(fresh.m));
            }
        }

        test::TempDir tapes;
        test::ScopedWorkingDirectory in(tapes.dir());
        TestMachine t;
        prepare(t, memory, start);
        Debugger& d = t.m.debugger;
        d.set_history_length(kSteps);
        if (seed % 2 == 0) {
            // Hits that stop nothing still end the observed stretches.
            d.set_breakpoint(0210, INT32_MAX);
            d.set_watchpoint(0300, true, INT32_MAX);
            d.set_watchpoint(0201, false, INT32_MAX);
        }

        // Forward in long runs.
        while (d.instructions_executed() < kSteps) {
            d.run(kSteps - d.instructions_executed());
            keep_running(t);
        }
        ASSERT_EQ(test::difference(states[kSteps], test::snapshot(t.m)), "")
            << "after the forward run";
        for (int32_t i = 0; i < kSteps; ++i) {
            const HistoryEntry e = d.history_entry(static_cast<size_t>(i));
            const MachineState& at = states[static_cast<size_t>(i)].state;
            const MachineState& after = states[static_cast<size_t>(i) + 1].state;
            ASSERT_EQ(e.address, at.P) << "entry " << i;
            ASSERT_EQ(e.word, after.W) << "entry " << i;
            ASSERT_EQ(e.A, after.A) << "entry " << i;
            ASSERT_EQ(e.carry, after.carry) << "entry " << i;
            ASSERT_EQ(e.upper_bank, after.upper_bank) << "entry " << i;
        }

        // Back to the start, one instruction at a time.
        for (int32_t i = kSteps - 1; i >= 0; --i) {
            ASSERT_TRUE(d.step_back()) << "instruction " << i;
            ASSERT_EQ(test::difference(states[static_cast<size_t>(i)], test::snapshot(t.m)), "")
                << "stepped back over instruction " << i;
        }
        EXPECT_FALSE(d.step_back());
        EXPECT_EQ(d.instructions_executed(), 0u);

        // Forward again, in single steps and runs of one. Tapes on disk and
        // the tape in the file slot are not stepped back: they are put back
        // as they were.
        remove_tapes(tapes);
        t.m.word_file.close();
        for (int32_t i = 0; i < kSteps; ++i) {
            if (i % 2 == 0) {
                d.step();
            } else {
                d.run(1);
            }
            keep_running(t);
            ASSERT_EQ(test::difference(states[static_cast<size_t>(i) + 1], test::snapshot(t.m)), "")
                << "again after instruction " << i;
        }

        // A shorter history, which has wrapped: back as far as it reaches.
        constexpr size_t kShorter = kSteps / 3;
        d.set_history_length(kShorter);
        size_t back = 0;
        while (d.step_back()) ++back;
        EXPECT_EQ(back, kShorter);
        EXPECT_EQ(test::difference(states[kSteps - kShorter], test::snapshot(t.m)), "");
    }
}

// Every file of the directory, with its bytes.
std::map<std::string, std::string> files_of(const test::TempDir& dir) {
    std::map<std::string, std::string> all;
    for (const std::string& name : dir.entries()) all[name] = dir.contents(name);
    return all;
}

// A machine of the time-travel tests: the program prepared in a directory
// of its own, keys typed and a Speed choice made as the run begins, every
// printed character counted.
struct TravelMachine {
    test::TempDir dir;
    test::ScopedWorkingDirectory in{dir.dir()};
    TestMachine t;
    int64_t printed = 0;

    TravelMachine(const Memory& memory, int32_t start, int32_t speed) {
        prepare(t, memory, start);
        t.m.devices.printer_output = [this](int32_t) { ++printed; };
        for (const char c : std::string("typed\r"))
            t.platform.post(t.display(), {EventKind::Char, c});
        t.platform.post(t.m.panel.windows.menu, {EventKind::MenuPick, kMenuSpeed0 + speed});
    }
    Debugger& debugger() { return t.m.debugger; }
    // Runs, RN/STP pressed again at every HLT, until `count` instructions
    // are done; live or through the recorded future.
    void run_to(uint64_t count) {
        while (debugger().instructions_executed() < count) {
            const uint64_t before = debugger().instructions_executed();
            debugger().run(count - before);
            t.s.print_delay = 0;
            keep_running(t);
            if (debugger().instructions_executed() == before) break;
        }
    }
};

// I/O words without the tape's, for programs whose past is edited: a tape
// rewritten in the dropped future reads otherwise than it did.
int32_t without_tape(int32_t w) {
    const bool tape = (w & 07000) == 04000 && (w & 010) != 0;
    return tape ? 04220 : w;
}

TEST(TimeTravel, BackKIsTheRunOfMMinusKAndForwardKTheRunOfMAgain) {
    constexpr uint64_t kM = 3000;
    constexpr std::array<uint64_t, 4> kBacks{1, 17, 1000, kM - 1};
    for (uint32_t seed = 1; seed <= 28; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const Memory memory = random_memory(random);
        const auto start = static_cast<int32_t>(random() & kAddressMask);
        const auto speed = static_cast<int32_t>(seed % 7);
        const uint64_t k = kBacks[seed % kBacks.size()];

        TravelMachine fresh(memory, start, speed);
        fresh.run_to(kM - k);
        const test::Snapshot want_back = test::snapshot(fresh.t.m);

        TravelMachine b(memory, start, speed);
        b.run_to(kM);
        const test::Snapshot at_m = test::snapshot(b.t.m);
        const auto files = files_of(b.dir);
        const int64_t printed = b.printed;
        const uint64_t done = b.debugger().instructions_executed();
        ASSERT_EQ(b.debugger().step_back_by(k), std::min(k, done));
        if (done < kM) continue;  // the program could not go on: nothing to compare
        ASSERT_EQ(test::difference(want_back, test::snapshot(b.t.m)), "") << "back " << k;

        b.run_to(kM);
        EXPECT_EQ(test::difference(at_m, test::snapshot(b.t.m)), "") << "forward again";
        EXPECT_EQ(files_of(b.dir), files) << "no tape written, opened or closed again";
        EXPECT_EQ(b.printed, printed) << "no character printed again";
    }
}

TEST(TimeTravel, AnEditInThePastDropsTheFutureAndTheEditHolds) {
    constexpr uint64_t kM = 2000, kBack = 700, kAfter = 500;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        Memory memory = random_memory(random);
        for (int32_t& w : memory) w = without_tape(w);
        const auto start = static_cast<int32_t>(random() & kAddressMask);
        const auto edited = static_cast<size_t>(random() & kAddressMask);
        const auto word = static_cast<int32_t>(random() & kWordMask);

        TravelMachine fresh(memory, start, 3);
        fresh.run_to(kM - kBack);
        if (fresh.debugger().instructions_executed() < kM - kBack) continue;
        fresh.t.s.main_memory[edited] = word;
        fresh.run_to(kM - kBack + kAfter);

        TravelMachine b(memory, start, 3);
        b.run_to(kM);
        ASSERT_EQ(b.debugger().step_back_by(kBack), kBack);
        b.t.s.main_memory[edited] = word;
        b.run_to(kM - kBack + kAfter);
        EXPECT_EQ(b.debugger().newest_recorded(), kM - kBack + kAfter) << "the future dropped";
        EXPECT_EQ(test::difference(test::snapshot(fresh.t.m), test::snapshot(b.t.m)), "");
        // Back over the edit and forward again: the edit is history now.
        ASSERT_EQ(b.debugger().step_back_by(kAfter + 1), kAfter + 1);
        b.run_to(kM - kBack + kAfter);
        EXPECT_EQ(test::difference(test::snapshot(fresh.t.m), test::snapshot(b.t.m)), "");
    }
}

// Every number of a word file.
std::vector<int32_t> numbers_in(const std::string& name) {
    WordFile file;
    std::vector<int32_t> words;
    if (!file.open(name, FileMode::Read)) return words;
    for (int32_t w = 0; file.read_word(w);) words.push_back(w);
    return words;
}

std::vector<int32_t> counting(int32_t from, int32_t by, size_t count) {
    std::vector<int32_t> words;
    for (size_t i = 0; i < count; ++i) words.push_back(from + by * static_cast<int32_t>(i));
    return words;
}

// A program writing 1, 2, 3 ... to a tape, stepped back and changed: the
// tape is written again with the words it had then, and what the dropped
// future wrote is kept beside it, under a name no file has.
TEST(TimeTravel, ATapeWrittenInTheDroppedFutureIsKeptBesideIt) {
    test::TempDir dir;
    test::ScopedWorkingDirectory in(dir.dir());
    TestMachine t;
    // TOW; ADD 0220; TWR, which skips; a word it skips; JMP 0201.
    t.load(0200, {04310, 02220, 04210, 01, 01601});
    t.s.main_memory[0220] = 1;
    t.s.P = 0200;
    t.s.print_delay = 0;
    take_cassette_name(t.m.devices, ".tape");
    Debugger& d = t.m.debugger;
    dir.put("tape.future.112", " 7 ");  // a name taken: the kept file takes the next

    d.run(1 + 3 * 1000);  // 1000 words
    ASSERT_EQ(d.step_back_by(3 * 600), 3u * 600);
    EXPECT_EQ(t.m.devices.cassette.tape_words, 400);
    t.s.main_memory[0220] = 2;  // a change in the past
    d.run(3 * 100);
    t.m.word_file.close();

    std::vector<int32_t> want = counting(1, 1, 400);
    const std::vector<int32_t> after = counting(402, 2, 100);
    want.insert(want.end(), after.begin(), after.end());
    EXPECT_EQ(numbers_in("tape.112"), want);
    EXPECT_EQ(numbers_in("tape.future2.112"), counting(1, 1, 1000)) << "the dropped future's";
    EXPECT_EQ(dir.contents("tape.future.112"), " 7 ") << "a file already there stays";

    // Back only: nothing on disk changes, and forward again is the same.
    const auto files = files_of(dir);
    ASSERT_EQ(d.step_back_by(3 * 50), 3u * 50);
    d.run(3 * 50);
    EXPECT_EQ(files_of(dir), files);
    EXPECT_EQ(t.m.devices.cassette.tape_words, 500);

    // The history switched off while stepped back: live from there, as after
    // a change. (The slot the test closed is opened again.)
    ASSERT_EQ(d.step_back_by(3 * 20), 3u * 20);
    d.set_history_memory(0);
    t.m.word_file.close();
    EXPECT_EQ(numbers_in("tape.112").size(), 480u);
    EXPECT_EQ(numbers_in("tape.future3.112").size(), 500u);
}

// The machine's hooks without the predecoded table: every stretch with a
// breakpoint or a watchpoint on the observed path.
class ObservedHooks final : public ForwardingHooks {
  public:
    using ForwardingHooks::ForwardingHooks;
    PredecodedMemory* predecoded() override { return nullptr; }
};

// Breakpoints as traps in the predecoded table and watched words tested by
// its handlers stop runs where the observed path does, with the same ignore
// counts used up; counting loops included.
TEST(TimeTravel, BreakpointsAndWatchpointsStopTheFastPathWhereTheObservedPathStops) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        Memory memory = random_memory(random);
        for (int32_t& w : memory) w = without_tape(w);
        auto start = static_cast<int32_t>(random() & kAddressMask);
        if (seed % 4 == 0) {
            // A counting loop at the start, ISZ 0177 of its page and a JMP
            // back: run at once, but not where a stop lies in it.
            start = (start & 07600 & kWordMask) | 010;
            memory[static_cast<size_t>(start)] = 03377;
            memory[static_cast<size_t>(start + 1)] = 01610;
        }
        // Where the program goes and what it writes, in its first steps.
        std::vector<int32_t> visited, written;
        {
            TestMachine probe;
            probe.s.main_memory = memory;
            probe.s.P = start;
            probe.s.running = 1;
            probe.s.print_delay = 0;
            for (int i = 0; i < 300; ++i) {
                visited.push_back(probe.s.P);
                const Memory before = probe.s.main_memory;
                run_loop(probe.s, probe.m, 1);
                probe.s.running = 1;
                for (size_t a = 0; a < before.size(); ++a)
                    if (before[a] != probe.s.main_memory[a])
                        written.push_back(static_cast<int32_t>(a));
            }
        }
        auto pick = [&](const std::vector<int32_t>& from) {
            return from.empty() ? static_cast<int32_t>(random() & kAddressMask)
                                : from[random() % from.size()];
        };
        struct Stops {
            std::vector<std::string> seen;
            test::Snapshot end;
        };
        const std::array<int32_t, 4> at{pick(visited), pick(visited), pick(written), pick(visited)};
        const auto ignores = static_cast<int32_t>(random() % 3);
        const bool on_read = random() % 2 == 0;
        auto run = [&](bool observed) {
            TestMachine t;
            t.s.main_memory = memory;
            t.s.P = start;
            t.s.print_delay = 0;
            Debugger& d = t.m.debugger;
            d.set_breakpoint(at[0], ignores);
            d.set_breakpoint(at[1], 0);
            d.set_watchpoint(at[2], on_read, 2 - ignores);
            d.set_watchpoint(at[3], true, 0);
            ObservedHooks hooks(t.m);
            Stops stops;
            uint64_t steps = 0;
            for (int i = 0; i < 30 && steps < 5000; ++i) {
                t.s.running = 1;
                const RunResult r = observed ? run_loop(t.s, hooks, 5000 - steps)
                                             : run_loop(t.s, t.m, 5000 - steps);
                steps += r.steps;
                stops.seen.push_back(std::to_string(static_cast<int>(r.stop)) + "/" +
                                     std::to_string(static_cast<int>(d.last_stop())) + " at " +
                                     std::to_string(t.s.P) + " after " + std::to_string(steps));
            }
            for (const Breakpoint& b : d.breakpoints())
                stops.seen.push_back("breakpoint " + std::to_string(b.address) + " ignores " +
                                     std::to_string(b.ignore_count));
            for (const Watchpoint& w : d.watchpoints())
                stops.seen.push_back("watch " + std::to_string(w.address) + " ignores " +
                                     std::to_string(w.ignore_count));
            stops.end = test::snapshot(t.m);
            return stops;
        };
        const Stops observed = run(true);
        const Stops fast = run(false);
        EXPECT_EQ(fast.seen, observed.seen);
        EXPECT_EQ(test::difference(observed.end, fast.end), "");
    }
}

// The run_loop fuzz target's check, time travel included, on random inputs:
// any speed, keys, a break address, programs of every kind of word.
TEST(TimeTravel, TheRunLoopChecksRandomCasesBackAndForward) {
    const test::TempDir base;
    const fuzz::ScratchDir scratch(base.dir());
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        std::vector<uint8_t> input(9 + random() % 400);
        for (uint8_t& b : input) b = static_cast<uint8_t>(random());
        input[8] = static_cast<uint8_t>(random() % 17);  // keys typed
        EXPECT_EQ(fuzz::check_run_loop(input, scratch), "") << "seed " << seed;
    }
}

}  // namespace
}  // namespace h112
