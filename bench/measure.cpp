/*
 * Turns clock readings and lists of samples into the figures a benchmark reports. CPU share and
 * rates are quotients over steady-clock time; latencies and paired ratios are reduced to a median
 * and extremes, then written as counters into the benchmark's state. Empty lists give zeros
 * instead of failing. Pinning stands apart: it lasts as long as its object.
 */
#include "bench/measure.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// The threads' times add up, so two busy threads can show about 200.
double CpuShare::percent() const {
    const double wall = wall_seconds();
    return wall > 0 ? 100.0 * (process_cpu_seconds() - cpu_) / wall : 0.0;
}

Spread spread_of(std::vector<double> values) {
    Spread s;
    s.count = values.size();
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    // Nearest rank, always a value from the list: of 5 values, 0.5 gives ceil(2.5) = 3, so index
    // 2, and 0.99 gives index 4. Of 4 values the median is the lower middle one, where median_of
    // averages the two.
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

PinnedToOneCore::PinnedToOneCore() {
    cpu_set_t was;
    CPU_ZERO(&was);
    const int core = sched_getcpu();
    // Leaving here keeps pinned_ false, so the destructor restores nothing.
    if (core < 0 || sched_getaffinity(0, sizeof was, &was) != 0) return;
    before_.resize(sizeof was);
    std::memcpy(before_.data(), &was, sizeof was);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<size_t>(core), &one);
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
}

// The 0 passed as thread id means the calling thread, so the object must be destroyed on the
// thread that made it.
PinnedToOneCore::~PinnedToOneCore() {
    if (!pinned_) return;
    cpu_set_t was;
    std::memcpy(&was, before_.data(), sizeof was);
    sched_setaffinity(0, sizeof was, &was);
}

double rate_of(const std::function<double()>& turn, std::chrono::milliseconds at_least) {
    const auto start = Clock::now();
    double done = 0;
    Clock::time_point now = start;
    // The turn runs at least once and is never cut short; dividing by the time really elapsed, not
    // by at_least, keeps a long last turn from inflating the rate.
    do {
        done += turn();
        now = Clock::now();
    } while (now - start < at_least);
    return done / seconds_between(start, now);
}

double median_of(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

RatioSpread ratio_spread(const std::vector<double>& figure, const std::vector<double>& yardstick) {
    std::vector<double> ratios;
    // Values without a partner and pairs whose yardstick is not positive are dropped, so pairs can
    // be less than either list's size.
    for (size_t i = 0; i < std::min(figure.size(), yardstick.size()); ++i)
        if (yardstick[i] > 0) ratios.push_back(figure[i] / yardstick[i]);
    RatioSpread r;
    r.pairs = ratios.size();
    if (ratios.empty()) return r;
    r.median = median_of(ratios);
    r.min = *std::min_element(ratios.begin(), ratios.end());
    r.max = *std::max_element(ratios.begin(), ratios.end());
    return r;
}

void report_ratio(benchmark::State& state, const std::string& name, const RatioSpread& r) {
    state.counters[name] = r.median;
    state.counters[name + "_min"] = r.min;
    state.counters[name + "_max"] = r.max;
}

}  // namespace h112::bench
