// Stepping back is exact: random programs, with keys pasted in, the
// teletype printing, the video display and tapes, run forward, stepped back
// instruction by instruction to their start and run forward again, match a
// machine that ran them once without the debugger, state by state.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cpu/instructions.h"
#include "cpu/run_control.h"
#include "debug/debugger.h"
#include "devices/cassette.h"
#include "devices/paste.h"
#include "machine_snapshot.h"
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

}  // namespace
}  // namespace h112
