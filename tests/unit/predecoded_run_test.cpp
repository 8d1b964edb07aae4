// The run loop on predecoded memory, threaded or through the switch, with
// and without counting loops run at once, against the machine's own
// definition of a run: one step, one pump and the break test after every
// instruction. Random memory images with I/O, typed input, breaks, every
// speed and words written into memory while the program runs must end in
// the same machine, with the lamps shown at the same moments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cpu/instructions.h"
#include "cpu/predecoded.h"
#include "cpu/run_control.h"
#include "panel/controls.h"
#include "test_machine.h"

namespace h112 {
namespace {

using test::TestMachine;

// A word written into memory from outside the program when the run has
// done `after` instructions, as the debugger or an event's handler would.
struct Poke {
    uint64_t after;
    int32_t address;
    int32_t word;
};

// What the machine showed on its lamps, each time they were redrawn.
struct LampPicture {
    int32_t A, P, W;
    bool operator==(const LampPicture&) const = default;
};

// The machine's hooks, with a table of the test's choosing (or none: the
// plain fetch and execute), pokes at set instruction counts, and a record
// of every lamp refresh.
class ScriptedHooks final : public ProcessorHooks {
  public:
    ScriptedHooks(TestMachine& t, PredecodedMemory* table, std::vector<Poke> pokes)
        : t_(t), table_(table), pokes_(std::move(pokes)) {}

    std::vector<LampPicture> lamps;

    void io_instruction() override { t_.m.io_instruction(); }
    void lamps_due() override {
        lamps.push_back({t_.s.A, t_.s.P, t_.s.W});
        t_.m.lamps_due();
    }
    void run_started() override { t_.m.run_started(); }
    void break_reached() override { t_.m.break_reached(); }
    void run_ended() override { t_.m.run_ended(); }
    int64_t pump_calls_before_look() override {
        int64_t n = t_.m.pump_calls_before_look();
        if (next_ < pokes_.size())
            n = std::min<int64_t>(n, static_cast<int64_t>(pokes_[next_].after - pumped_));
        return std::max<int64_t>(n, 1);
    }
    void pump_events(int64_t calls) override {
        pumped_ += static_cast<uint64_t>(calls);
        while (next_ < pokes_.size() && pokes_[next_].after <= pumped_) {
            const Poke& p = pokes_[next_++];
            t_.s.main_memory[static_cast<size_t>(p.address)] = p.word;
        }
        t_.m.pump_events(calls);
    }
    void poll_events() override { t_.m.poll_events(); }
    void wait_for_events(std::chrono::microseconds limit) override { t_.m.wait_for_events(limit); }
    PredecodedMemory* predecoded() override { return table_; }

  private:
    TestMachine& t_;
    PredecodedMemory* table_;
    std::vector<Poke> pokes_;
    size_t next_ = 0;
    uint64_t pumped_ = 0;
};

// The run as the machine defines it, instruction by instruction.
RunResult run_by_single_steps(MachineState& s, ProcessorHooks& hooks, uint64_t limit) {
    RunResult result;
    s.run_in_progress = 1;
    hooks.run_started();
    for (;;) {
        step(s, hooks);
        ++result.steps;
        hooks.pump_events(1);
        if (s.P == s.break_address) {
            s.running = 0;
            hooks.break_reached();
            result.stop = RunStop::Break;
            break;
        }
        if (s.running == 0) {
            result.stop = s.W == kHLT ? RunStop::Halt : RunStop::Stopped;
            break;
        }
        if (result.steps == limit) {
            result.stop = RunStop::StepLimit;
            break;
        }
    }
    hooks.run_ended();
    s.panel_mode = kNoMode;
    s.run_in_progress = 0;
    return result;
}

// One random machine: memory, registers, speed, break address, typed keys
// and pokes, all from one seed.
struct Scenario {
    uint32_t seed;
    Memory memory{};
    int32_t A = 0, P = 0, carry = 0, upper_bank = 0, speed = 0, break_address = kBreakWindowClosed;
    std::string typed;
    std::vector<Poke> pokes;
    std::vector<int32_t> loops;  // where counting loops were planted
};

// The generator's numbers as 32-bit words.
struct Random {
    std::mt19937 engine;
    explicit Random(uint32_t seed) : engine(seed) {}
    uint32_t operator()() { return static_cast<uint32_t>(engine()); }
};

int32_t random_word(Random& rng) {
    const uint32_t kind = rng() % 100;
    if (kind < 3) return static_cast<int32_t>(rng());  // anything a word file may hold
    int32_t w = static_cast<int32_t>(rng() % 010000);
    if ((w & 07400) == 04000) {
        // The keyboard reads and the printer and display outputs stay; the
        // tape's operations would reach files.
        const bool kept = w == 04001 || w == 04020 || (w & 07700) == 04200 || w == 04320 ||
                          w == 04321 || w == 04322;
        if (!kept) w = 04220;
    }
    if (w == kHLT && rng() % 4 != 0) w = 01;
    return w;
}

Scenario make_scenario(uint32_t seed) {
    Scenario c;
    c.seed = seed;
    Random rng(seed);
    for (int32_t& w : c.memory) w = random_word(rng);
    // Counting loops, some in the lower bank where they are run at once,
    // some with the JMP in the next page or the counter in page zero.
    const int32_t loop_count = static_cast<int32_t>(rng() % 4);
    for (int32_t i = 0; i < loop_count; ++i) {
        const int32_t a = static_cast<int32_t>(rng() % (kMemoryWords - 2));
        const int32_t counter_offset = static_cast<int32_t>(rng() % 0200);
        const bool current_page = rng() % 2 == 0;
        int32_t counter = current_page ? ((a + 1) & 07600) + counter_offset : counter_offset;
        if (a >= kBankWords) counter += kBankWords;
        if (counter == a || counter == a + 1) continue;
        const int32_t jump_page = (a + 2) & 07600;
        if ((a & 07600) != jump_page && (a & 07600) != 0) continue;  // JMP cannot reach it
        c.memory[static_cast<size_t>(a)] = kISZ | (current_page ? kPageBit : 0) | counter_offset;
        c.memory[static_cast<size_t>(a + 1)] =
            kJMP | ((a & 07600) != 0 ? kPageBit : 0) | (a & kOffsetField);
        c.memory[static_cast<size_t>(counter)] = static_cast<int32_t>(
            rng() % 3 == 0 ? rng() : 010000 - 1 - rng() % 64);  // often near the skip
        c.loops.push_back(a);
    }
    c.P = static_cast<int32_t>(rng() % kMemoryWords);
    if (!c.loops.empty() && rng() % 2 == 0) c.P = c.loops[rng() % c.loops.size()];
    c.A = rng() % 8 == 0 ? static_cast<int32_t>(rng()) : static_cast<int32_t>(rng() % 010000);
    c.carry = static_cast<int32_t>(rng() % 2);
    c.upper_bank = c.P >= kBankWords ? 1 : static_cast<int32_t>(rng() % 2);
    c.speed = static_cast<int32_t>(seed % kSpeedPresets.size());
    switch (rng() % 6) {
        case 0: c.break_address = kBreakWindowClosed; break;
        case 1: c.break_address = kBreakFieldEmpty; break;
        case 2: c.break_address = c.P; break;  // passed at once, stops next time round
        case 3:
            if (!c.loops.empty()) {
                // At the ISZ, at the JMP, or where the loop comes out.
                c.break_address = c.loops[0] + static_cast<int32_t>(rng() % 3);
                break;
            }
            [[fallthrough]];
        default: c.break_address = static_cast<int32_t>(rng() % kMemoryWords); break;
    }
    for (uint32_t n = rng() % 12; n > 0; --n) c.typed += static_cast<char>('A' + rng() % 26);
    if (rng() % 3 == 0) c.typed += '\r';
    for (uint32_t n = rng() % 4; n > 0; --n) {
        Poke p{1 + rng() % 20000, static_cast<int32_t>(rng() % kMemoryWords), random_word(rng)};
        if (!c.loops.empty() && rng() % 2 == 0) {
            // Into a loop: its counter, its JMP or its ISZ.
            const int32_t a = c.loops[rng() % c.loops.size()];
            const int32_t isz = c.memory[static_cast<size_t>(a)];
            p.address = rng() % 3 == 0
                            ? a + static_cast<int32_t>(rng() % 2)
                            : static_cast<int32_t>(effective_address(
                                  Registers{0, a + 1, 0, 0, a >= kBankWords, 1}, c.memory, isz));
        }
        c.pokes.push_back(p);
    }
    std::sort(c.pokes.begin(), c.pokes.end(),
              [](const Poke& x, const Poke& y) { return x.after < y.after; });
    return c;
}

void set_up(TestMachine& t, const Scenario& c) {
    t.s.main_memory = c.memory;
    t.s.A = c.A;
    t.s.P = c.P;
    t.s.carry = c.carry;
    t.s.upper_bank = c.upper_bank;
    choose_speed(t.s, c.speed);
    t.s.print_delay = 0;  // the pace of printing is not what is compared
    t.s.break_address = c.break_address;
    t.s.running = 1;
    for (char k : c.typed) t.platform.post(t.display(), {EventKind::Char, k});
}

struct Outcome {
    RunResult result;
    MachineState state;
    std::vector<LampPicture> lamps;
    Keyboard keyboard;
    DisplayText display;
};

constexpr uint64_t kInstructions = 20000;

Outcome run_scenario(const Scenario& c, PredecodedMemory* table, bool single_steps) {
    TestMachine t;
    set_up(t, c);
    ScriptedHooks hooks(t, table, c.pokes);
    Outcome o;
    o.result = single_steps ? run_by_single_steps(t.s, hooks, kInstructions)
                            : run_loop(t.s, hooks, kInstructions);
    o.state = t.s;
    o.lamps = hooks.lamps;
    o.keyboard = t.m.devices.keyboard;
    o.display = t.m.devices.display;
    return o;
}

void expect_same(const Outcome& want, const Outcome& got) {
    EXPECT_EQ(got.result.stop, want.result.stop);
    EXPECT_EQ(got.result.steps, want.result.steps);
    const MachineState& w = want.state;
    const MachineState& g = got.state;
    EXPECT_EQ(g.A, w.A);
    EXPECT_EQ(g.P, w.P);
    EXPECT_EQ(g.W, w.W);
    EXPECT_EQ(g.carry, w.carry);
    EXPECT_EQ(g.upper_bank, w.upper_bank);
    EXPECT_EQ(g.running, w.running);
    EXPECT_EQ(g.instruction_counter, w.instruction_counter);
    for (int32_t a = 0; a < kMemoryWords; ++a) {
        if (g.main_memory[static_cast<size_t>(a)] != w.main_memory[static_cast<size_t>(a)]) {
            ADD_FAILURE() << "memory differs first at " << std::oct << a;
            break;
        }
    }
    EXPECT_TRUE(got.lamps == want.lamps)
        << "lamp refreshes: " << got.lamps.size() << " against " << want.lamps.size();
    EXPECT_EQ(got.keyboard.input_line, want.keyboard.input_line);
    EXPECT_EQ(got.keyboard.read_pos, want.keyboard.read_pos);
    EXPECT_EQ(got.keyboard.line_ready, want.keyboard.line_ready);
    EXPECT_EQ(got.display.display_lines, want.display.display_lines);
    EXPECT_EQ(got.display.cursor_x, want.display.cursor_x);
    EXPECT_EQ(got.display.cursor_y, want.display.cursor_y);
}

struct Way {
    const char* name;
    bool predecoded;
    PredecodeOptions options;
};
constexpr Way kWays[] = {
    {"fetch and execute", false, {}},
    {"threaded, loops at once", true, {Dispatch::Threaded, true}},
    {"threaded", true, {Dispatch::Threaded, false}},
    {"switch, loops at once", true, {Dispatch::Switch, true}},
    {"switch", true, {Dispatch::Switch, false}},
};

TEST(PredecodedRun, RandomMachinesEndAsSingleStepsEnd) {
    constexpr uint32_t kImages = 1000;
    for (uint32_t seed = 1; seed <= kImages; ++seed) {
        const Scenario c = make_scenario(seed);
        const Outcome want = run_scenario(c, nullptr, true);
        for (const Way& way : kWays) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << way.name);
            PredecodedMemory table(way.options);
            expect_same(want, run_scenario(c, way.predecoded ? &table : nullptr, false));
            if (testing::Test::HasFailure()) return;  // one machine's story is enough
        }
    }
}

// Programs at the edges of what is predecoded: the last words of the lower
// bank, returns and jumps into the upper bank and past the end of memory,
// a counting loop leaving at the break address.
TEST(PredecodedRun, TheEdgesOfTheLowerBank) {
    struct Program {
        const char* name;
        int32_t P, upper_bank, break_address;
        std::vector<std::pair<int32_t, std::vector<int32_t>>> words;
    };
    const Program programs[] = {
        {"JMS to the last word of the bank", 07700, 0, 010000, {{07700, {03777}}}},
        {"JMS I to the last word of memory", 07700, 1, -2, {{07700, {07601}}, {07601, {07777}}}},
        {"JMP I into the upper bank", 0100, 1, -2, {{0100, {05501, 0200}}}},
        {"skips up to the bank's end",
         07770,
         0,
         -2,
         {{07770, {0300, 0300, 0300, 0300, 0300, 0300, 0300, 0300}}}},
        {"ISZ skipping to 07777", 07775, 0, -2, {{07775, {03201}}, {07601, {07777}}}},
        {"a loop leaving at the break",
         0300,
         0,
         0302,
         {{0300, {03310, 01700, 0}}, {0310, {07000}}}},
        {"a loop whose JMP is the break",
         0300,
         0,
         0301,
         {{0300, {03310, 01700, 0}}, {0310, {07000}}}},
        {"a loop counting itself", 0300, 0, -2, {{0300, {03300, 01700, 0}}}},
        {"a loop across a page", 0177, 0, -2, {{0177, {03020, 01177, 0}}, {020, {07770}}}},
    };
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        Scenario c;
        c.memory.fill(01);
        for (const auto& [address, words] : program.words) {
            int32_t a = address;
            for (int32_t w : words) c.memory[static_cast<size_t>(a++)] = w;
        }
        c.P = program.P;
        c.upper_bank = program.upper_bank;
        c.speed = kStandardSpeed;
        c.break_address = program.break_address;
        const Outcome want = run_scenario(c, nullptr, true);
        for (const Way& way : kWays) {
            SCOPED_TRACE(way.name);
            PredecodedMemory table(way.options);
            expect_same(want, run_scenario(c, way.predecoded ? &table : nullptr, false));
        }
    }
}

// A table kept from one run to the next, as the machine keeps it, while
// the program is changed in between: every entry is checked against
// memory before it runs.
TEST(PredecodedRun, ATableKeptAcrossRunsFollowsEveryChangeOfMemory) {
    for (const Way& way : kWays) {
        if (!way.predecoded) continue;
        SCOPED_TRACE(way.name);
        PredecodedMemory table(way.options);
        for (uint32_t seed = 5001; seed <= 5040; ++seed) {
            SCOPED_TRACE(testing::Message() << "seed " << seed);
            Scenario c = make_scenario(seed);
            c.pokes.clear();
            expect_same(run_scenario(c, nullptr, true), run_scenario(c, &table, false));
            if (testing::Test::HasFailure()) return;
        }
    }
}

// 0200 LDA 0220; 0201 ADD 0221; 0202 STA 0201 (the ADD becomes the sum, a
// different instruction each turn); 0203 ISZ 0222; 0204 JMP 0200; 0205 HLT.
TEST(PredecodedRun, AProgramRewritingAnInstructionItHasRun) {
    auto load = [](TestMachine& t) {
        t.load(0200, {0620, 02221, 01201, 03222, 01600, 0});
        t.load(0220, {02221, 0, 07000});
        t.s.P = 0200;
        t.s.running = 1;
    };
    TestMachine single, run;
    load(single);
    load(run);
    ScriptedHooks reference(single, nullptr, {});
    const RunResult want = run_by_single_steps(single.s, reference, kNoStepLimit);
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        TestMachine t;
        load(t);
        PredecodedMemory table(way.options);
        ScriptedHooks hooks(t, way.predecoded ? &table : nullptr, {});
        const RunResult got = run_loop(t.s, hooks, kNoStepLimit);
        EXPECT_EQ(got.stop, RunStop::Halt);
        EXPECT_EQ(got.steps, want.steps);
        EXPECT_EQ(t.s.A, single.s.A);
        EXPECT_EQ(t.s.P, 0206);
        EXPECT_TRUE(t.s.main_memory == single.s.main_memory);
    }
}

// The panel's STORE writes into the counter of a loop that an earlier run
// stopped in the middle of; the next run counts from the stored value.
TEST(PredecodedRun, ThePanelStoresIntoARunningLoopsCounterBetweenRuns) {
    TestMachine t;
    t.load(0200, {03210, 01600, 0});  // ISZ 0210; JMP 0200; HLT
    t.s.main_memory[0210] = 0;
    t.s.P = 0200;
    t.s.running = 1;
    run_loop(t.s, t.m, 1001);  // 501 ISZs: the counter is 0765, P at the JMP
    EXPECT_EQ(t.s.main_memory[0210], 0765);
    EXPECT_EQ(t.s.P, 0201);

    // The operator stops the machine, stores 07775 at 0210, sets P back to
    // the JMP and runs on, all with the panel's buttons.
    t.s.running = 0;
    const auto press = [&](std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) {
            t.platform.click(t.panel(), id);
            t.platform.poll_events();
        }
    };
    press({kRegW, kClear, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 42});  // W = 07775
    press({kRegP, kClear, 35, 39});                                      // P = 0210
    press({kStore, kStart});
    EXPECT_EQ(t.s.main_memory[0210], 07775);
    press({kRegP, kClear, 35, 42});  // P = 0201
    press({kRunStop, kStart});
    EXPECT_EQ(t.s.running, 0);
    EXPECT_EQ(t.s.P, 0203);
    // JMP, ISZ (07776), JMP, ISZ (07777), JMP, ISZ (0: skip), HLT.
    EXPECT_EQ(t.s.main_memory[0210], 0);
    EXPECT_EQ(t.s.W, kHLT);
}

}  // namespace
}  // namespace h112
