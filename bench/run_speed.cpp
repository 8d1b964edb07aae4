// Run speed: instructions per second of the bare interpreter (a loop of
// step alone, the baseline), of the real run loop on the headless and the Qt
// backend at "6 Superfast" and "3 Standard", and of the naive design that
// asks the window system for events after every instruction.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "app/machine.h"
#include "bench/programs.h"
#include "cpu/instructions.h"
#include "cpu/run_control.h"
#include "panel/lamps.h"
#include "platform/headless/headless_platform.h"

#ifdef H112_BENCH_WITH_QT
#include <QApplication>
#include "platform/qt/qt_platform.h"
#endif

namespace h112::bench {
namespace {

constexpr int64_t kTurn = 1 << 22;  // instructions per benchmark iteration

using Loader = void (*)(MachineState&);

void prepare(Machine& m, Loader load, int32_t speed) {
    create_windows(m);
    show_selection(m, 2);
    load(m.state);
    choose_speed(m.state, speed);
    m.state.running = 1;
}

void report(benchmark::State& state) {
    state.counters["instr/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kTurn), benchmark::Counter::kIsRate);
}

template <Loader load>
void BM_BareStep(benchmark::State& state) {
    HeadlessPlatform platform;
    Machine m(platform);
    prepare(m, load, 6);
    for (auto _ : state) {
        for (int64_t i = 0; i < kTurn; ++i) step(m);
    }
    benchmark::DoNotOptimize(m.state.A);
    report(state);
}

template <Loader load>
void BM_RunLoopHeadless(benchmark::State& state) {
    HeadlessPlatform platform;
    Machine m(platform);
    prepare(m, load, static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        m.state.running = 1;
        run_loop(m, kTurn);
    }
    report(state);
}

#ifdef H112_BENCH_WITH_QT
template <Loader load>
void BM_RunLoopQt(benchmark::State& state) {
    QtPlatform platform;
    Machine m(platform);
    prepare(m, load, static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        m.state.running = 1;
        run_loop(m, kTurn);
    }
    report(state);
}

// The naive design: one real look at the window system after every instruction.
template <Loader load>
void BM_NaivePumpEveryInstruction(benchmark::State& state) {
    QtPlatform platform;
    Machine m(platform);
    prepare(m, load, 6);
    constexpr int64_t kNaiveTurn = 1 << 14;
    for (auto _ : state) {
        for (int64_t i = 0; i < kNaiveTurn; ++i) {
            step(m);
            platform.poll_events();
        }
    }
    state.counters["instr/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kNaiveTurn),
                                                   benchmark::Counter::kIsRate);
}
#endif

BENCHMARK(BM_BareStep<load_isz_jmp>)->Name("bare_step/isz_jmp");
BENCHMARK(BM_BareStep<load_instruction_mix>)->Name("bare_step/mix");
BENCHMARK(BM_RunLoopHeadless<load_isz_jmp>)->Name("run_loop_headless/isz_jmp")->Arg(6)->Arg(3);
#ifdef H112_BENCH_WITH_QT
BENCHMARK(BM_RunLoopQt<load_isz_jmp>)->Name("run_loop_qt/isz_jmp")->Arg(6)->Arg(3);
BENCHMARK(BM_RunLoopQt<load_instruction_mix>)->Name("run_loop_qt/mix")->Arg(6)->Arg(3);
BENCHMARK(BM_NaivePumpEveryInstruction<load_isz_jmp>)->Name("naive_pump/isz_jmp");
#endif

}  // namespace
}  // namespace h112::bench

int main(int argc, char** argv) {
#ifdef H112_BENCH_WITH_QT
    QApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
