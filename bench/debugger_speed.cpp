// The Debugger window's cost to a run: the run loop on the Qt backend with
// the window open, against the same with it closed, turn and turn about in
// one benchmark so that both meet the same host. No breakpoint and no
// history: what is left is the window reading the machine while it runs
// (at most 30 times a second) and repainting what changed. Each half runs
// long enough at full speed for a dozen of those readings: the loop runs
// instruction by instruction (counting loops are not taken at once, which
// would end a half in a millisecond).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "app/debugger_window.h"
#include "app/machine.h"
#include "bench/measure.h"
#include "bench/programs.h"
#include "bench/suites.h"
#include "cpu/run_control.h"
#include "panel/lamps.h"
#include "platform/qt/qt_platform.h"

namespace h112::bench {

namespace {

constexpr uint64_t kHalfTurn = uint64_t{1} << 28;  // instructions of each half

using Clock = std::chrono::steady_clock;

double seconds_of_run(Machine& m) {
    const auto start = Clock::now();
    m.state.running = 1;
    run_loop(m.state, m, kHalfTurn);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void settle(Machine& m) {
    const auto until = Clock::now() + std::chrono::milliseconds(200);
    while (Clock::now() < until) m.platform.poll_events();
}

void window_open_and_closed(benchmark::State& state, int32_t speed) {
    QtPlatform platform;
    Machine m(platform);
    prepare(m, load_isz_jmp, speed);
    m.predecoded_memory.options.fuse_loops = false;
    show_selection(m.panel, kSelectP);
    DebuggerWindow window(m);
    // Instructions a second of each half; the pairs' ratio is open over closed.
    std::vector<double> closed, open;
    const double instructions = static_cast<double>(kHalfTurn);
    const PinnedToOneCore pinned;
    for (auto _ : state) {
        window.hide();
        settle(m);
        closed.push_back(instructions / seconds_of_run(m));
        window.open(false);
        settle(m);
        open.push_back(instructions / seconds_of_run(m));
    }
    state.counters["closed_instr/s"] = median_of(closed);
    state.counters["open_instr/s"] = median_of(open);
    report_ratio(state, "open/closed", ratio_spread(open, closed));
}

}  // namespace

void register_debugger_window() {
    for (int32_t speed : {kSuperfast, kStandard}) {
        benchmark::RegisterBenchmark(bench_name("debugger_window", "isz_jmp", speed).c_str(),
                                     window_open_and_closed, speed)
            ->Iterations(kPairs)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace h112::bench
