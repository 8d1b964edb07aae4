// What the history costs and what time travel takes, each measured in one
// benchmark so that what is compared meets the same host: a run with the
// history on and a breakpoint it never reaches, or a word watched that it
// never writes, in turns with the same run with no debugger at all; step
// back by one and by a million instructions, and reverse continue to a
// breakpoint a thousand million instructions back; typed input of 1.28 M
// characters with the history on and off; and the history's memory after a
// minute of running, with the reach back it gives.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/machine.h"
#include "bench/measure.h"
#include "bench/programs.h"
#include "bench/suites.h"
#include "cpu/run_control.h"
#include "debug/debugger.h"
#include "devices/paste.h"
#include "platform/headless/headless_platform.h"

namespace h112::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kNeverReached = 07000;  // neither run nor written by the programs
constexpr int32_t kPrelude = 0177;        // a word of no operation, run once before the loop

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double seconds_of_run(Machine& m, uint64_t instructions) {
    const auto start = Clock::now();
    m.state.running = 1;
    run_loop(m.state, m, instructions);
    return seconds_since(start);
}

// Turn about: no debugger; the history alone; the history and a breakpoint
// never reached; the history and a watched word never written.
void history_cost(benchmark::State& state, Loader load, uint64_t turn) {
    HeadlessPlatform platform;
    Machine m(platform);
    prepare(m, load, kSuperfast);
    Debugger& d = m.debugger;
    // Instructions a second of each turn, the pairs' ratios to the first.
    std::vector<double> bare, history, breakpoint, watch;
    const auto rate = [&](std::vector<double>& rates) {
        rates.push_back(static_cast<double>(turn) / seconds_of_run(m, turn));
    };
    const PinnedToOneCore pinned;
    for (auto _ : state) {
        d.set_history_memory(0);
        rate(bare);
        d.set_history_memory(Debugger::kDefaultHistoryMemory);
        rate(history);
        d.set_breakpoint(kNeverReached);
        rate(breakpoint);
        d.clear_breakpoint(kNeverReached);
        d.set_watchpoint(kNeverReached);
        rate(watch);
        d.clear_watchpoint(kNeverReached);
    }
    state.counters["bare_instr/s"] = median_of(bare);
    report_ratio(state, "history/bare", ratio_spread(history, bare));
    report_ratio(state, "breakpoint/bare", ratio_spread(breakpoint, bare));
    report_ratio(state, "watch/bare", ratio_spread(watch, bare));
}

// The mix run 10^9 instructions after a prelude that a breakpoint marks,
// then stepped back by 1 and by 10^6, and reverse continued to the prelude.
void travel_times(benchmark::State& state) {
    constexpr uint64_t kRun = 1'000'000'000;
    HeadlessPlatform platform;
    Machine m(platform);
    prepare(m, load_instruction_mix, kSuperfast);
    m.state.main_memory[kPrelude] = 01;
    m.state.P = kPrelude;
    Debugger& d = m.debugger;
    double back_1 = 0, back_million = 0, reverse = 0;
    for (auto _ : state) {
        seconds_of_run(m, kRun);
        auto start = Clock::now();
        d.step_back_by(1);
        back_1 = std::max(back_1, seconds_since(start));
        start = Clock::now();
        d.step_back_by(1'000'000);
        back_million = std::max(back_million, seconds_since(start));
        d.set_breakpoint(kPrelude);
        start = Clock::now();
        const DebugStop stop = d.reverse_continue();
        reverse = std::max(reverse, seconds_since(start));
        d.clear_breakpoint(kPrelude);
        if (stop != DebugStop::Breakpoint || d.instructions_executed() != 0) {
            state.SkipWithError("reverse continue did not reach the prelude");
            break;
        }
        d.clear_history();
        m.state.P = kPrelude;
    }
    state.counters["back_1_ms"] = back_1 * 1e3;
    state.counters["back_1e6_ms"] = back_million * 1e3;
    state.counters["reverse_1e9_ms"] = reverse * 1e3;
}

// 1.28 M characters typed for the echoing key-wait program, as
// h112-run --input-file types them, with the history on and off.
void typed_input(benchmark::State& state) {
    const std::string text(1'280'000, 'a');
    auto type_all = [&text](bool history) {
        HeadlessPlatform platform;
        Machine m(platform);
        prepare(m, load_key_wait, kSuperfast);
        m.debugger.set_history_memory(history ? Debugger::kDefaultHistoryMemory : 0);
        const auto start = Clock::now();
        begin_paste(m.devices, text);
        const Keyboard& k = m.devices.keyboard;
        while (!k.paste_pending.empty() || k.read_pos < static_cast<int32_t>(k.input_line.size()))
            seconds_of_run(m, 1'000'000);
        return seconds_since(start);
    };
    // Seconds of each turn; the ratio of a pair is on over off.
    std::vector<double> on, off;
    const PinnedToOneCore pinned;
    for (auto _ : state) {
        for (int pair = 0; pair < 5; ++pair) {
            off.push_back(type_all(false));
            on.push_back(type_all(true));
        }
    }
    state.counters["off_s"] = median_of(off);
    state.counters["on_s"] = median_of(on);
    report_ratio(state, "on/off", ratio_spread(on, off));
}

// A minute of the mix at a speed, with the default budget: the history's
// memory then, and how far back that budget reaches at this pace.
void history_memory(benchmark::State& state, int32_t speed) {
    constexpr double kSeconds = 60;
    HeadlessPlatform platform;
    Machine m(platform);
    prepare(m, load_instruction_mix, speed);
    Debugger& d = m.debugger;
    double used = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        while (seconds_since(start) < kSeconds) seconds_of_run(m, 100'000'000);
        used = static_cast<double>(d.history_memory_used());
    }
    const double per_second = used / kSeconds;
    state.counters["history_MB"] = used / (1 << 20);
    state.counters["reach_minutes"] =
        static_cast<double>(Debugger::kDefaultHistoryMemory) / per_second / 60;
    state.counters["steps_back"] = static_cast<double>(d.history_size());
}

}  // namespace

void register_time_travel() {
    benchmark::RegisterBenchmark(bench_name("history_cost", "isz_jmp", kSuperfast).c_str(),
                                 history_cost, load_isz_jmp, uint64_t{1} << 36)
        ->Iterations(kPairs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("history_cost/mix/superfast", history_cost, load_instruction_mix,
                                 uint64_t{1} << 29)
        ->Iterations(kPairs)
        ->Unit(benchmark::kMillisecond);
    register_once(bench_name("time_travel", "mix", kSuperfast), travel_times);
    register_once(bench_name("typed_input", "key_wait", kSuperfast), typed_input);
    register_once(bench_name("history_memory", "mix", kStandard), history_memory, kStandard);
}

}  // namespace h112::bench
