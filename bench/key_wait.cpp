// Waiting for a key: a program that spins on a keyboard read and a jump
// back to it, on the Qt backend, at "0 Slowest", "3 Standard" and
// "6 Superfast".
//   - key_wait_cpu: nothing is typed for 2 s; the CPU time of the whole
//     process over that time, as a share of one core.
//   - key_wait_latency: a second thread posts key presses to the panel,
//     one at a time; the program reads each without echo and halts, and
//     the time is taken when the run loop returns: from the key's arrival
//     until the program has it in A.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "app/machine.h"
#include "bench/measure.h"
#include "bench/posted_events.h"
#include "bench/poster.h"
#include "bench/programs.h"
#include "bench/suites.h"
#include "bench/watchdog.h"
#include "cpu/run_control.h"
#include "panel/windows.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_window.h"

namespace h112::bench {

namespace {

constexpr std::chrono::seconds kQuiet{2};
constexpr size_t kKeys = 1000;

void key_wait_cpu(benchmark::State& state, int32_t speed) {
    QtPlatform platform;
    Machine m(platform);
    prepare(m, load_key_wait, speed);
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, [&m] { m.state.running = 0; });
    double cpu = 0, turns = 0;
    for (auto _ : state) {
        m.state.running = 1;
        stop.start(kQuiet);
        const CpuShare share;
        const RunResult run = run_loop(m.state, m);
        cpu = share.percent();
        turns = static_cast<double>(run.steps) / 2 / share.wall_seconds();
    }
    state.counters["cpu_pct"] = cpu;
    state.counters["reads/s"] = turns;
}

void key_wait_latency(benchmark::State& state, int32_t speed) {
    QtPlatform platform;
    Machine m(platform);
    prepare(m, load_read_then_halt, speed);
    QObject* panel = platform.widget(m.panel.windows.panel);
    auto keys = key_presses(kKeys);
    std::vector<double> latencies;
    latencies.reserve(kKeys);
    RunWatchdog watchdog(m.state);
    for (auto _ : state) {
        Poster poster(kKeys,
                      [&](size_t i) { QCoreApplication::postEvent(panel, keys[i].release()); });
        for (size_t i = 0; i < kKeys && !watchdog.fired(); ++i) {
            m.devices.keyboard = Keyboard{};  // the type-ahead line never fills up
            m.state.P = 0200;
            m.state.running = 1;
            watchdog.start();
            poster.arm();
            run_loop(m.state, m);
            if (!watchdog.fired()) latencies.push_back(poster.latency_us());
        }
        watchdog.stop();
    }
    report_latencies(state, latencies);
    state.counters["lost"] = static_cast<double>(kKeys - latencies.size());
}

}  // namespace

void register_key_wait() {
    for (int32_t speed : {kSlowest, kStandard, kSuperfast})
        register_once(bench_name("key_wait_cpu", "read_jmp", speed), key_wait_cpu, speed);
    for (int32_t speed : {kSlowest, kStandard, kSuperfast})
        register_once(bench_name("key_wait_latency", "read_halt", speed), key_wait_latency, speed);
}

}  // namespace h112::bench
