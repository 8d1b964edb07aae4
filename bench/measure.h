// What the benchmarks measure with: the process's own CPU time, the wall
// clock, and the spread of a set of latencies.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <vector>

namespace h112::bench {

using Clock = std::chrono::steady_clock;

// CPU time of the whole process, all its threads, in seconds.
double process_cpu_seconds();

double seconds_between(Clock::time_point from, Clock::time_point to);

// The CPU time the process used over a stretch of wall time, as a
// percentage of one core.
class CpuShare {
  public:
    CpuShare();
    double percent() const;  // from the construction until now
    double wall_seconds() const;

  private:
    Clock::time_point wall_;
    double cpu_;
};

struct Spread {
    double median = 0, p99 = 0, max = 0;
    size_t count = 0;
};

Spread spread_of(std::vector<double> values);

// The spread of latencies in microseconds as the counters median_us, p99_us,
// max_us and events.
void report_latencies(benchmark::State& state, const std::vector<double>& microseconds);

}  // namespace h112::bench
