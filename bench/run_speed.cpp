// Run speed: instructions per second of the bare interpreter (a loop of
// step alone, the baseline), of the real run loop on the headless and the
// Qt backend at "6 Superfast" and "3 Standard", of the run loop with the
// debugger recording its history, and of the naive design, which has Qt
// process its events after every instruction.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

#include "app/machine.h"
#include "bench/programs.h"
#include "bench/suites.h"
#include "cpu/instructions.h"
#include "cpu/run_control.h"
#include "panel/lamps.h"
#include "platform/headless/headless_platform.h"

#ifdef H112_BENCH_WITH_QT
#include <QCoreApplication>

#include "platform/qt/qt_platform.h"
#endif

namespace h112::bench {

namespace {

constexpr int64_t kTurn = 1 << 22;            // instructions per benchmark iteration
constexpr int64_t kNaiveTurn = 1 << 14;       // the same for the naive design, which is slow
constexpr size_t kBenchHistory = 1'000'000;   // instructions the debugger's history keeps
constexpr int32_t kUnreachedAddress = 07000;  // a breakpoint the loop never reaches

struct Program {
    const char* name;
    Loader load;
};
constexpr std::array<Program, 2> kPrograms{
    {{"isz_jmp", load_isz_jmp}, {"mix", load_instruction_mix}}};

// The machine as START finds it: windows open, the program at 0200, the
// speed chosen, RN/STP pressed.
void prepare_run(Machine& m, Loader load, int32_t speed) {
    prepare(m, load, speed);
    show_selection(m.panel, 2);
    m.state.running = 1;
}

void count_instructions(benchmark::State& state, int64_t per_iteration) {
    state.counters["instr/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * per_iteration), benchmark::Counter::kIsRate);
}

void bare_step(benchmark::State& state, Loader load) {
    HeadlessPlatform platform;
    Machine m(platform);
    prepare_run(m, load, kSuperfast);
    for (auto _ : state) {
        for (int64_t i = 0; i < kTurn; ++i) step(m.state, m);
    }
    benchmark::DoNotOptimize(m.state.A);
    count_instructions(state, kTurn);
}

template <class Backend>
void run_loop_on(benchmark::State& state, Loader load, int32_t speed) {
    Backend platform;
    Machine m(platform);
    prepare_run(m, load, speed);
    for (auto _ : state) {
        m.state.running = 1;
        run_loop(m.state, m, kTurn);
    }
    count_instructions(state, kTurn);
}

// The run loop with the debugger recording every instruction, and with a
// breakpoint besides, which the program never reaches.
template <class Backend>
void run_loop_recorded(benchmark::State& state, Loader load, int32_t speed, bool breakpoint) {
    Backend platform;
    Machine m(platform);
    prepare_run(m, load, speed);
    m.debugger.set_history_length(kBenchHistory);
    if (breakpoint) m.debugger.set_breakpoint(kUnreachedAddress);
    for (auto _ : state) {
        m.state.running = 1;
        run_loop(m.state, m, kTurn);
    }
    count_instructions(state, kTurn);
}

#ifdef H112_BENCH_WITH_QT
// The naive design: Qt processes its events after every instruction.
void naive_pump(benchmark::State& state, Loader load) {
    QtPlatform platform;
    Machine m(platform);
    prepare_run(m, load, kSuperfast);
    for (auto _ : state) {
        for (int64_t i = 0; i < kNaiveTurn; ++i) {
            step(m.state, m);
            QCoreApplication::processEvents();
        }
    }
    count_instructions(state, kNaiveTurn);
}
#endif

}  // namespace

// Three repetitions each, of which the median counts: the host is shared,
// and a single measurement can fall on a busy moment.
void repeat(benchmark::internal::Benchmark* b) {
    b->Repetitions(3)->DisplayAggregatesOnly(true);
}

void register_run_speed() {
    for (const Program& p : kPrograms) {
        repeat(benchmark::RegisterBenchmark(bench_name("bare_step", p.name).c_str(), bare_step,
                                            p.load));
    }
    for (int32_t speed : {kSuperfast, kStandard}) {
        repeat(
            benchmark::RegisterBenchmark(bench_name("run_loop_headless", "isz_jmp", speed).c_str(),
                                         run_loop_on<HeadlessPlatform>, load_isz_jmp, speed));
    }
#ifdef H112_BENCH_WITH_QT
    using Recorded = QtPlatform;  // the Debugger window's backend
#else
    using Recorded = HeadlessPlatform;
#endif
    repeat(
        benchmark::RegisterBenchmark(bench_name("run_loop_history", "isz_jmp", kSuperfast).c_str(),
                                     run_loop_recorded<Recorded>, load_isz_jmp, kSuperfast, false));
    repeat(benchmark::RegisterBenchmark(
        bench_name("run_loop_history_breakpoint", "isz_jmp", kSuperfast).c_str(),
        run_loop_recorded<Recorded>, load_isz_jmp, kSuperfast, true));
#ifdef H112_BENCH_WITH_QT
    for (const Program& p : kPrograms) {
        for (int32_t speed : {kSuperfast, kStandard}) {
            repeat(benchmark::RegisterBenchmark(bench_name("run_loop_qt", p.name, speed).c_str(),
                                                run_loop_on<QtPlatform>, p.load, speed));
        }
        repeat(benchmark::RegisterBenchmark(bench_name("naive_pump", p.name).c_str(), naive_pump,
                                            p.load));
    }
#endif
}

}  // namespace h112::bench
