#include "bench/measure.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace h112::bench {

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

CpuShare::CpuShare() : wall_(Clock::now()), cpu_(process_cpu_seconds()) {}

double CpuShare::wall_seconds() const {
    return seconds_between(wall_, Clock::now());
}

double CpuShare::percent() const {
    const double wall = wall_seconds();
    return wall > 0 ? 100.0 * (process_cpu_seconds() - cpu_) / wall : 0.0;
}

Spread spread_of(std::vector<double> values) {
    Spread s;
    s.count = values.size();
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const auto at = [&values](double fraction) {
        const auto i =
            static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
        return values[std::min(values.size() - 1, i == 0 ? 0 : i - 1)];
    };
    s.median = at(0.5);
    s.p99 = at(0.99);
    s.max = values.back();
    return s;
}

void report_latencies(benchmark::State& state, const std::vector<double>& microseconds) {
    const Spread s = spread_of(microseconds);
    state.counters["median_us"] = s.median;
    state.counters["p99_us"] = s.p99;
    state.counters["max_us"] = s.max;
    state.counters["events"] = static_cast<double>(s.count);
}

}  // namespace h112::bench
