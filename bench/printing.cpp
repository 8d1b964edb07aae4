// Printing: the printer delay paces every character with 50 passes of a
// wait of print_delay counts (one count is a nanosecond) and a pump, and
// sleeps through the waits instead of spinning.
//   - print_delay: the delay alone (printer_delay, one character's worth
//     at a time) at "2 Slow" to "5 Faster": its length against 50 x
//     print_delay and its pumps; then characters printed one after
//     another with teletype_print, as a running program prints them, delay
//     and drawing together: the time per character and the process's CPU
//     time.
//   - print_program: programs/print_lines.112 in the run loop at
//     "3 Standard", "4 Fast" and "5 Faster" until it has printed 300
//     characters: the time per character and the CPU time, the share of a
//     core the program takes.
//   - print_superfast: programs/print_codes.112 in the run loop at
//     "6 Superfast", as fast as it prints: characters a second, and the
//     same printed the plain way, turns of each taken in turn within the
//     benchmark, the ratio the median of the pairs': every
//     pump of the printer delay a look at the window system and every
//     text drawn whole, as the backend did before it learned to spare
//     them (the delay's own clock readings aside, which are cheap beside
//     a look).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/machine.h"
#include "bench/counting_platform.h"
#include "bench/measure.h"
#include "bench/programs.h"
#include "bench/suites.h"
#include "cpu/run_control.h"
#include "devices/teletype.h"
#include "panel/windows.h"
#include "platform/qt/qt_platform.h"

namespace h112::bench {

namespace {

constexpr double kSecondsOfPrinting = 0.6;  // of each of the two parts
constexpr int32_t kLineLength = 64;         // a carriage return after 63 letters
constexpr int32_t kProgramCharacters = 300;
// Characters printed by each turn of print_superfast, the plain way and
// the sparing way: about a third of a second each.
constexpr int32_t kPlainCharacters = 5000;
constexpr int32_t kSparingCharacters = 50000;

double expected_ms_per_character(int32_t print_delay) {
    return kPrintDelayPasses * static_cast<double>(print_delay) * kNanosecondsPerPrintCount * 1e-6;
}

void print_delay(benchmark::State& state, int32_t speed) {
    QtPlatform qt;
    CountingPlatform platform(qt);
    Machine m(platform);
    prepare(m, nullptr, speed);
    // As inside a run: the lamps are refreshed only as the throttle lets them.
    m.state.running = 1;
    m.state.run_in_progress = 1;
    const double expected_ms = expected_ms_per_character(m.state.print_delay);
    const auto characters =
        std::max<int32_t>(20, static_cast<int32_t>(kSecondsOfPrinting * 1e3 / expected_ms));
    double delay_ms = 0, pumps = 0, ms = 0, cpu = 0;
    for (auto _ : state) {
        const int64_t polls = platform.polls();
        const CpuShare delays;
        for (int32_t i = 0; i < characters; ++i) printer_delay(m.state, m);
        delay_ms = delays.wall_seconds() * 1e3 / characters;
        pumps = static_cast<double>(platform.polls() - polls) / characters;
        const CpuShare printing;
        for (int32_t i = 1; i <= characters; ++i)
            teletype_print(m.devices, i % kLineLength == 0 ? kCarriageReturn : 'A');
        ms = printing.wall_seconds() * 1e3 / characters;
        cpu = printing.percent();
    }
    state.counters["delay_ms"] = delay_ms;
    state.counters["expected_ms"] = expected_ms;
    state.counters["pumps/char"] = pumps;
    state.counters["ms/char"] = ms;
    state.counters["cpu_pct"] = cpu;
}

void print_program(benchmark::State& state, int32_t speed) {
    QtPlatform platform;
    Machine m(platform);
    prepare(m, load_print_lines, speed);
    int32_t printed = 0;
    m.devices.printer_output = [&](int32_t) {
        if (++printed == kProgramCharacters) m.state.running = 0;
    };
    double ms = 0, cpu = 0;
    for (auto _ : state) {
        m.state.running = 1;
        const CpuShare share;
        run_loop(m.state, m);
        ms = share.wall_seconds() * 1e3 / printed;
        cpu = share.percent();
    }
    state.counters["ms/char"] = ms;
    state.counters["expected_ms"] = expected_ms_per_character(m.state.print_delay);
    state.counters["cpu_pct"] = cpu;
}

// Characters a second that programs/print_codes.112 prints from where it
// stands, `characters` of them.
double characters_a_second(Machine& m, int32_t characters) {
    int32_t printed = 0;
    m.devices.printer_output = [&](int32_t) {
        if (++printed == characters) m.state.running = 0;
    };
    m.state.running = 1;
    const CpuShare share;
    run_loop(m.state, m);
    return printed / share.wall_seconds();
}

void print_superfast(benchmark::State& state) {
    QtPlatform platform;
    Machine m(platform);
    prepare(m, load_print_codes, kSuperfast);
    // Characters a second of each turn; the pairs' ratio is sparing over plain.
    std::vector<double> sparing, plain;
    const PinnedToOneCore pinned;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            for (const bool spare : {false, true}) {
                platform.set_paced_pumps(spare);
                platform.set_tail_drawing(spare);
                load_print_codes(m.state);
                (spare ? sparing : plain)
                    .push_back(
                        characters_a_second(m, spare ? kSparingCharacters : kPlainCharacters));
            }
        }
    }
    state.counters["chars/s"] = median_of(sparing);
    state.counters["plain_chars/s"] = median_of(plain);
    report_ratio(state, "chars/plain", ratio_spread(sparing, plain));
}

}  // namespace

void register_printing() {
    for (int32_t speed : {2, kStandard, 4, 5})
        register_once(bench_name("print_delay", "teletype", speed), print_delay, speed);
    for (int32_t speed : {kStandard, 4, 5})
        register_once(bench_name("print_program", "print_lines", speed), print_program, speed);
    register_once(bench_name("print_superfast", "print_codes", kSuperfast), print_superfast);
}

}  // namespace h112::bench
