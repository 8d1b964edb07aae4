// Run speed: instructions per second of the bare interpreter (a loop of
// step alone, the baseline), of a plain switch interpreter (the yardstick
// of the run loop's decoding and dispatch), of the real run loop on the
// headless and the Qt backend at "6 Superfast" and "3 Standard" (with its
// loop fusion, without it, with a switch instead of threaded dispatch, and
// without its table of decoded words), of the run loop with the debugger
// recording its history, and of the naive design, which has Qt process its
// events after every instruction.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/machine.h"
#include "bench/measure.h"
#include "bench/programs.h"
#include "bench/suites.h"
#include "bench/switch_interpreter.h"
#include "cpu/forwarding_hooks.h"
#include "cpu/instructions.h"
#include "cpu/predecoded.h"
#include "cpu/processor_hooks.h"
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

// A register or a word as the machine's own octal; a negative A in decimal.
std::string octal(int32_t value) {
    if (value < 0) return std::to_string(value);
    std::ostringstream out;
    out << '0' << std::oct << value;
    return out.str();
}

// What differs between the registers and memory of a loop of step (a) and
// of the switch interpreter (b): "" when nothing does.
std::string differences_between(const MachineState& a, const MachineState& b) {
    std::string differences;
    const auto compare = [&differences](const std::string& what, int32_t by_step_value,
                                        int32_t by_switch_value) {
        if (by_step_value == by_switch_value) return;
        differences +=
            " " + what + " " + octal(by_switch_value) + " (step " + octal(by_step_value) + ")";
    };
    compare("A", a.A, b.A);
    compare("P", a.P, b.P);
    compare("W", a.W, b.W);
    compare("carry", a.carry, b.carry);
    compare("upper_bank", a.upper_bank, b.upper_bank);
    compare("running", a.running, b.running);
    for (size_t i = 0; i < a.main_memory.size(); ++i) {
        if (a.main_memory[i] != b.main_memory[i]) {
            compare("word " + octal(static_cast<int32_t>(i)), a.main_memory[i], b.main_memory[i]);
            break;
        }
    }
    return differences;
}

// Whether the switch interpreter runs the program as a loop of step does:
// "" when it does, else where they part. The first instructions go side by
// side, one at a time, the registers compared after each (a skip whose
// effect the next instruction hides shows there); the rest in one go, with
// memory compared at the end. Checked before the interpreter is timed, over
// more instructions than a benchmark iteration makes.
std::string differences_from_step(Loader load, int64_t instructions) {
    // Past the third skip of either program's ISZ (a counter from 0 skips
    // every 4096 turns of at most 16 instructions).
    constexpr int64_t kSideBySide = 1 << 18;
    auto by_step = std::make_unique<MachineState>();
    load(*by_step);
    by_step->running = 1;
    auto by_switch = std::make_unique<MachineState>(*by_step);
    ProcessorHooks no_devices;
    const auto parted = [](int64_t after, const std::string& differences) {
        return "after " + std::to_string(after) + " instructions the switch interpreter has" +
               differences;
    };
    for (int64_t i = 1; i <= kSideBySide; ++i) {
        step(*by_step, no_devices);
        run_switch_interpreter(*by_switch, 1);
        const MachineState& a = *by_step;
        const MachineState& b = *by_switch;
        if (a.A != b.A || a.P != b.P || a.W != b.W || a.carry != b.carry ||
            a.upper_bank != b.upper_bank || a.running != b.running)
            return parted(i, differences_between(a, b));
    }
    const int64_t rest = instructions - kSideBySide;
    for (int64_t i = 0; i < rest && by_step->running == 1; ++i) step(*by_step, no_devices);
    const SwitchRun run = run_switch_interpreter(*by_switch, rest);
    std::string differences = differences_between(*by_step, *by_switch);
    if (run.stop != SwitchStop::Count) differences += " (and stopped early)";
    return differences.empty() ? differences : parted(instructions, differences);
}

void switch_interpreter(benchmark::State& state, Loader load) {
    // An odd count, so that the check ends inside a turn of the loops.
    constexpr int64_t kChecked = 2 * kTurn + 1001;
    if (const std::string differences = differences_from_step(load, kChecked);
        !differences.empty()) {
        state.SkipWithError(differences.c_str());
        return;
    }
    auto s = std::make_unique<MachineState>();
    load(*s);
    s->running = 1;
    for (auto _ : state) {
        if (run_switch_interpreter(*s, kTurn).stop != SwitchStop::Count) {
            state.SkipWithError("the program stopped the switch interpreter");
            break;
        }
    }
    benchmark::DoNotOptimize(s->A);
    count_instructions(state, kTurn);
}

// How the run loop's fast path runs: from the machine's table of decoded
// words with threaded dispatch and its counting loops fused (as the
// program runs), the same without fusion, with a switch for dispatch, or
// without the table (each word decoded as it is fetched).
enum class Loop : uint8_t { Fused, Unfused, Switch, Plain };

// The machine's hooks, but for the table of decoded words.
class WithoutPredecoding final : public ForwardingHooks {
  public:
    using ForwardingHooks::ForwardingHooks;
    PredecodedMemory* predecoded() override { return nullptr; }
};

template <class Backend>
void run_loop_on(benchmark::State& state, Loader load, int32_t speed, Loop loop) {
    Backend platform;
    Machine m(platform);
    prepare_run(m, load, speed);
    PredecodeOptions& options = m.predecoded_memory.options;
    options.fuse_loops = loop == Loop::Fused;
    options.dispatch = loop == Loop::Switch ? Dispatch::Switch : Dispatch::Threaded;
    WithoutPredecoding plain(m);
    ProcessorHooks& hooks = loop == Loop::Plain ? static_cast<ProcessorHooks&>(plain) : m;
    for (auto _ : state) {
        m.state.running = 1;
        const RunResult run = run_loop(m.state, hooks, kTurn);
        if (run.stop != RunStop::StepLimit || run.steps != static_cast<uint64_t>(kTurn)) {
            state.SkipWithError("the run did not execute exactly the instructions asked for");
            break;
        }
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

#ifdef H112_BENCH_WITH_QT
// The ratios of the goals, each from rounds of its figure and its yardstick
// in turn (see bench/measure.h): in every round each way of running the
// program runs for 40 ms, in the same order, on machines made beforehand.
void paired_speed(benchmark::State& state, Loader load) {
    constexpr int64_t kChecked = 2 * kTurn + 1001;
    if (const std::string differences = differences_from_step(load, kChecked);
        !differences.empty()) {
        state.SkipWithError(differences.c_str());
        return;
    }
    struct Way {
        const char* name;  // the counter's prefix
        std::function<double()> turn;
        std::vector<double> rates;
    };
    std::vector<Way> ways;
    ways.reserve(12);

    HeadlessPlatform headless;
    Machine bare(headless);
    prepare_run(bare, load, kSuperfast);
    ways.push_back({"bare",
                    [&] {
                        for (int64_t i = 0; i < kTurn; ++i) step(bare.state, bare);
                        return static_cast<double>(kTurn);
                    },
                    {}});
    auto by_switch = std::make_unique<MachineState>();
    load(*by_switch);
    by_switch->running = 1;
    ways.push_back({"switch",
                    [&] {
                        run_switch_interpreter(*by_switch, kTurn);
                        return static_cast<double>(kTurn);
                    },
                    {}});

    // The run loop on the Qt backend, each way on a machine of its own.
    struct LoopWay {
        const char* name;
        int32_t speed;
        bool fuse;
        Dispatch dispatch;
        bool table;
    };
    const LoopWay loops[] = {
        {"fused_superfast", kSuperfast, true, Dispatch::Threaded, true},
        {"threaded_superfast", kSuperfast, false, Dispatch::Threaded, true},
        {"switched_superfast", kSuperfast, false, Dispatch::Switch, true},
        {"plain_superfast", kSuperfast, false, Dispatch::Threaded, false},
        {"fused_standard", kStandard, true, Dispatch::Threaded, true},
        {"threaded_standard", kStandard, false, Dispatch::Threaded, true},
        {"switched_standard", kStandard, false, Dispatch::Switch, true},
        {"plain_standard", kStandard, false, Dispatch::Threaded, false},
    };
    struct QtMachine {
        QtPlatform platform;
        Machine m{platform};
        WithoutPredecoding plain{m};
    };
    std::vector<std::unique_ptr<QtMachine>> machines;
    for (const LoopWay& loop : loops) {
        auto& q = machines.emplace_back(std::make_unique<QtMachine>());
        prepare_run(q->m, load, loop.speed);
        q->m.predecoded_memory.options.fuse_loops = loop.fuse;
        q->m.predecoded_memory.options.dispatch = loop.dispatch;
        ProcessorHooks& hooks = loop.table ? static_cast<ProcessorHooks&>(q->m) : q->plain;
        Machine& m = q->m;
        ways.push_back({loop.name,
                        [&m, &hooks] {
                            m.state.running = 1;
                            return static_cast<double>(run_loop(m.state, hooks, kTurn).steps);
                        },
                        {}});
    }
    auto& naive = machines.emplace_back(std::make_unique<QtMachine>());
    prepare_run(naive->m, load, kSuperfast);
    Machine& n = naive->m;
    ways.push_back({"naive",
                    [&n] {
                        for (int64_t i = 0; i < kNaiveTurn; ++i) {
                            step(n.state, n);
                            QCoreApplication::processEvents();
                        }
                        return static_cast<double>(kNaiveTurn);
                    },
                    {}});

    for (auto _ : state) {
        const PinnedToOneCore pinned;
        for (int round = 0; round < kPairs; ++round)
            for (Way& way : ways) way.rates.push_back(rate_of(way.turn));
    }
    const auto rates = [&](const char* name) -> const std::vector<double>& {
        for (const Way& way : ways)
            if (std::string(way.name) == name) return way.rates;
        throw std::logic_error(std::string("no way named ") + name);
    };
    for (const Way& way : ways)
        state.counters[std::string(way.name) + "_instr/s"] = median_of(way.rates);
    report_ratio(state, "superfast/bare", ratio_spread(rates("fused_superfast"), rates("bare")));
    report_ratio(state, "standard/bare", ratio_spread(rates("fused_standard"), rates("bare")));
    report_ratio(state, "superfast/naive", ratio_spread(rates("fused_superfast"), rates("naive")));
    for (const LoopWay& loop : loops) {
        report_ratio(state, std::string(loop.name) + "/switch",
                     ratio_spread(rates(loop.name), rates("switch")));
    }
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
        repeat(benchmark::RegisterBenchmark(bench_name("switch_interpreter", p.name).c_str(),
                                            switch_interpreter, p.load));
    }
    for (int32_t speed : {kSuperfast, kStandard}) {
        repeat(benchmark::RegisterBenchmark(
            bench_name("run_loop_headless", "isz_jmp", speed).c_str(),
            run_loop_on<HeadlessPlatform>, load_isz_jmp, speed, Loop::Fused));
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
    struct Variant {
        const char* group;
        Loop loop;
    };
    constexpr std::array<Variant, 4> kVariants{{{"run_loop_qt", Loop::Fused},
                                                {"run_loop_qt_unfused", Loop::Unfused},
                                                {"run_loop_qt_switch", Loop::Switch},
                                                {"run_loop_qt_plain", Loop::Plain}}};
    for (const Program& p : kPrograms) {
        for (const Variant& v : kVariants) {
            for (int32_t speed : {kSuperfast, kStandard}) {
                repeat(benchmark::RegisterBenchmark(bench_name(v.group, p.name, speed).c_str(),
                                                    run_loop_on<QtPlatform>, p.load, speed,
                                                    v.loop));
            }
        }
        repeat(benchmark::RegisterBenchmark(bench_name("naive_pump", p.name).c_str(), naive_pump,
                                            p.load));
        register_once(bench_name("paired_speed", p.name), paired_speed, p.load);
    }
#endif
}

}  // namespace h112::bench
