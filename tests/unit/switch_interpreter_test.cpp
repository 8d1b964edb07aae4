// The benchmarks' switch interpreter (bench/switch_interpreter.h) is only a
// yardstick while it runs the processor's instruction set: on random
// memory images and registers it must reach, instruction by instruction,
// the registers and memory that a loop of step reaches.
#include "bench/switch_interpreter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "cpu/instructions.h"

namespace h112 {
namespace {

using bench::run_switch_interpreter;
using bench::SwitchRun;
using bench::SwitchStop;

// Words dense in what the rules turn on: the non-memory codes, the edges
// of a word and of the counters, and any 32-bit value besides.
int32_t random_word(std::mt19937& random) {
    switch (random() % 8) {
        case 0: return static_cast<int32_t>(random() % 0400);  // operate, shift, skip
        case 1: {
            constexpr int32_t kEdges[] = {0, 1, 04000, 03777, 07776, 07777, 04001};
            return kEdges[random() % std::size(kEdges)];
        }
        case 2: return static_cast<int32_t>(random());
        default: return static_cast<int32_t>(random() % 010000);
    }
}

int32_t random_address(std::mt19937& random) {
    switch (random() % 4) {
        case 0: {
            constexpr int32_t kEdges[] = {07776, 07777, 017776, 017777, 0177, 0377};
            return kEdges[random() % std::size(kEdges)];
        }
        default: return static_cast<int32_t>(random() % kMemoryWords);
    }
}

bool same_registers(const MachineState& a, const MachineState& b) {
    return a.A == b.A && a.P == b.P && a.W == b.W && a.carry == b.carry &&
           a.upper_bank == b.upper_bank && a.running == b.running;
}

void expect_same(const MachineState& by_step, const MachineState& by_switch) {
    EXPECT_EQ(by_switch.A, by_step.A);
    EXPECT_EQ(by_switch.P, by_step.P);
    EXPECT_EQ(by_switch.W, by_step.W);
    EXPECT_EQ(by_switch.carry, by_step.carry);
    EXPECT_EQ(by_switch.upper_bank, by_step.upper_bank);
    EXPECT_EQ(by_switch.running, by_step.running);
    EXPECT_TRUE(by_switch.main_memory == by_step.main_memory);
}

// Runs both one instruction at a time from the same state, comparing the
// registers after every instruction and memory every `memory_every` and
// at the end. An I/O word does nothing on either (step's hooks are empty:
// P simply moves past it); after HLT both run on.
void run_side_by_side(MachineState& by_step, int64_t instructions, int64_t memory_every) {
    auto by_switch = std::make_unique<MachineState>(by_step);
    ProcessorHooks no_devices;
    for (int64_t i = 1; i <= instructions; ++i) {
        const SwitchRun run = run_switch_interpreter(*by_switch, 1);
        step(by_step, no_devices);
        EXPECT_EQ(run.executed, run.stop == SwitchStop::Io ? 0 : 1);
        if (!same_registers(by_step, *by_switch) || i % memory_every == 0 || i == instructions) {
            SCOPED_TRACE(testing::Message()
                         << "after instruction " << i << ", W " << std::oct << by_step.W);
            expect_same(by_step, *by_switch);
            if (testing::Test::HasFailure()) return;
        }
        if (run.stop == SwitchStop::Halt) by_step.running = by_switch->running = 1;
    }
}

TEST(SwitchInterpreter, RunsAsStepOnRandomImages) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        auto s = std::make_unique<MachineState>();
        for (int32_t& word : s->main_memory) word = random_word(random);
        s->A = random_word(random);
        s->P = random_address(random);
        s->carry = static_cast<int32_t>(random() % 2);
        s->upper_bank = static_cast<int32_t>(random() % 2);
        s->running = 1;
        run_side_by_side(*s, 20000, 1000);
        if (HasFailure()) return;
    }
}

// Where the bank and the end of memory come in, which random images reach
// seldom: a few instructions from each place, side by side.
TEST(SwitchInterpreter, RunsAsStepAtTheBankEdges) {
    struct Place {
        const char* name;
        int32_t P, A, carry, bank;
        std::vector<std::pair<int32_t, int32_t>> words;
    };
    const std::vector<Place> places{
        {"ISZ at 07776 skips into the upper bank",
         07776,
         0,
         0,
         0,
         {{07776, 03301}, {07701, 07777}}},
        {"ISZ at 017776 skips past the end", 017776, 0, 0, 1, {{017776, 03201}, {017601, 07777}}},
        {"JMS to 017777 continues at 0", 017700, 0, 0, 1, {{017700, 03777}}},
        {"a skip at 07776 into the upper bank", 07776, 0, 0, 0, {{07776, 0300}}},
        {"a skip at 017776 past the end", 017776, 0, 0, 1, {{017776, 0300}}},
        {"an instruction at 017777 addresses page zero",
         017777,
         0,
         0,
         1,
         {{017777, 0605}, {05, 3}}},
        {"indirect through the upper bank", 0300, 0, 0, 1, {{0300, 04405}, {05, 0200}}},
        {"RBK in the upper bank", 010000, 0, 0, 1, {{010000, kRBK}, {010001, kRBK}}},
        {"SBK, then RBK in the lower bank", 0200, 1, 0, 0, {{0200, kSBK}, {0201, kRBK}}},
        {"SKGT and SKLE on A past twelve bits",
         0200,
         -5,
         0,
         0,
         {{0200, 0303}, {0201, 0203}, {0203, 0577}, {0204, 0303}, {0205, 0203}, {0177, 010001}}},
        {"SKCS and SKCC clear carry", 0200, 0, 1, 0, {{0200, 0204}, {0201, 0204}, {0202, 0304}}},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        auto s = std::make_unique<MachineState>();
        for (auto [address, value] : place.words)
            s->main_memory[static_cast<size_t>(address)] = value;
        s->P = place.P;
        s->A = place.A;
        s->carry = place.carry;
        s->upper_bank = place.bank;
        s->running = 1;
        run_side_by_side(*s, 6, 1);
    }
}

// The stops the benchmarks rely on: HLT executes and is counted, an I/O
// word is fetched but neither executed nor counted.
TEST(SwitchInterpreter, StopsAtHltAndBeforeExecutingIo) {
    auto s = std::make_unique<MachineState>();
    s->main_memory[0200] = kCLA;
    s->main_memory[0201] = 04202;  // print
    s->main_memory[0202] = kHLT;
    s->P = 0200;
    s->A = 5;
    s->running = 1;

    SwitchRun run = run_switch_interpreter(*s, 100);
    EXPECT_EQ(run.stop, SwitchStop::Io);
    EXPECT_EQ(run.executed, 1);
    EXPECT_EQ(s->W, 04202);
    EXPECT_EQ(s->P, 0202);
    EXPECT_EQ(s->A, 0);

    run = run_switch_interpreter(*s, 100);
    EXPECT_EQ(run.stop, SwitchStop::Halt);
    EXPECT_EQ(run.executed, 1);
    EXPECT_EQ(s->running, 0);
    EXPECT_EQ(s->P, 0203);

    s->P = 0200;
    run = run_switch_interpreter(*s, 1);
    EXPECT_EQ(run.stop, SwitchStop::Count);
    EXPECT_EQ(run.executed, 1);
    EXPECT_EQ(s->P, 0201);
}

}  // namespace
}  // namespace h112
