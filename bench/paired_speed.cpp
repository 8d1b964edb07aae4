// The run loop against the switch interpreter in alternating rounds of one
// benchmark, on one core: a round of the run loop, a round of the switch
// interpreter on its own copy of the same program, and so on for nine
// pairs. Each pair's ratio is taken from two rounds a moment apart on the
// same core, so what else the host runs slows both alike; the figure is
// the median of the pairs' ratios, shown with the lowest and the highest.
// The programs: the instruction mix placed in the upper bank, and a loop
// that rewrites its next instruction every turn. Once the rounds are over,
// both machines have run the same instructions from the same start and
// must hold the same registers and memory.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/machine.h"
#include "bench/programs.h"
#include "bench/suites.h"
#include "bench/switch_interpreter.h"
#include "cpu/run_control.h"
#include "panel/lamps.h"
#include "platform/headless/headless_platform.h"

#ifdef H112_BENCH_WITH_QT
#include "platform/qt/qt_platform.h"
#endif

namespace h112::bench {

namespace {

constexpr int64_t kRound = int64_t{1} << 26;  // instructions of each round
constexpr int kPairs = 9;

using Clock = std::chrono::steady_clock;

// Keeps the calling thread on the core it runs on while it lives: both
// rounds of a pair meet the same core, its caches and its clock.
class OnOneCore {
  public:
    OnOneCore() {
        if (sched_getaffinity(0, sizeof before_, &before_) != 0) return;
        const int core = sched_getcpu();
        if (core < 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(static_cast<size_t>(core), &one);
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OnOneCore() {
        if (pinned_) sched_setaffinity(0, sizeof before_, &before_);
    }
    OnOneCore(const OnOneCore&) = delete;
    OnOneCore& operator=(const OnOneCore&) = delete;
    bool pinned() const { return pinned_; }

  private:
    cpu_set_t before_{};
    bool pinned_ = false;
};

template <class Function>
double seconds_of(Function round) {
    const auto start = Clock::now();
    round();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Whether the two machines hold the same registers and memory.
bool same_machine(const MachineState& a, const MachineState& b) {
    return a.A == b.A && a.P == b.P && a.W == b.W && a.carry == b.carry &&
           a.upper_bank == b.upper_bank && a.running == b.running && a.main_memory == b.main_memory;
}

template <class Backend>
void in_turns_with_switch(benchmark::State& state, Loader load, int32_t speed) {
    Backend platform;
    Machine m(platform);
    prepare(m, load, speed);
    show_selection(m.panel, kSelectP);
    m.state.running = 1;
    auto yardstick = std::make_unique<MachineState>();
    load(*yardstick);
    yardstick->running = 1;

    bool failed = false;
    const auto loop_round = [&] {
        m.state.running = 1;
        const RunResult run = run_loop(m.state, m, kRound);
        if (run.stop != RunStop::StepLimit || run.steps != static_cast<uint64_t>(kRound))
            failed = true;
    };
    const auto switch_round = [&] {
        if (run_switch_interpreter(*yardstick, kRound).stop != SwitchStop::Count) failed = true;
    };
    std::vector<double> ratios, loop_rates, switch_rates;
    bool pinned = false;
    for (auto _ : state) {
        const OnOneCore core;
        pinned = core.pinned();
        // A round of each first, unmeasured: the table decoded, the
        // caches filled.
        loop_round();
        switch_round();
        for (int pair = 0; pair < kPairs && !failed; ++pair) {
            const double loop_seconds = seconds_of(loop_round);
            const double switch_seconds = seconds_of(switch_round);
            ratios.push_back(switch_seconds / loop_seconds);
            loop_rates.push_back(static_cast<double>(kRound) / loop_seconds);
            switch_rates.push_back(static_cast<double>(kRound) / switch_seconds);
        }
    }
    if (failed) {
        state.SkipWithError("a round did not execute exactly the instructions asked for");
        return;
    }
    if (!same_machine(m.state, *yardstick)) {
        state.SkipWithError("the run loop and the switch interpreter ended in different machines");
        return;
    }
    state.counters["instr/s"] = median_of(loop_rates);
    state.counters["switch_instr/s"] = median_of(switch_rates);
    state.counters["x_switch"] = median_of(ratios);
    state.counters["x_switch_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["x_switch_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["pairs"] = static_cast<double>(ratios.size());
    state.counters["pinned"] = pinned ? 1 : 0;
}

struct PairedProgram {
    const char* name;
    Loader load;
};
constexpr std::array<PairedProgram, 2> kPaired{
    {{"mix_upper", load_instruction_mix_upper}, {"rewrite", load_rewriting_loop}}};

}  // namespace

void register_paired_speed() {
#ifdef H112_BENCH_WITH_QT
    using Backend = QtPlatform;  // as the run loop's other figures
#else
    using Backend = HeadlessPlatform;
#endif
    for (const PairedProgram& p : kPaired) {
        for (int32_t speed : {kSuperfast, kStandard}) {
            benchmark::RegisterBenchmark(bench_name("in_turns_with_switch", p.name, speed).c_str(),
                                         in_turns_with_switch<Backend>, p.load, speed)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace h112::bench
