// What the benchmarks measure with: the process's own CPU time, the wall
// clock, and the spread of a set of latencies.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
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

// --- Ratios that hold on a busy host ------------------------------------------------
//
// A ratio is taken from rounds of its figure and its yardstick in turn, in
// one process pinned to one core, so that whatever else the host runs
// falls on both alike; its value is the median of the ratios of the
// rounds' pairs, and their least and greatest show how far it spread.

inline constexpr int kPairs = 7;  // rounds of each ratio

// Keeps the calling thread on the core it runs on now, for as long as it
// lives; then on the cores it had before.
class PinnedToOneCore {
  public:
    PinnedToOneCore();
    ~PinnedToOneCore();
    PinnedToOneCore(const PinnedToOneCore&) = delete;
    PinnedToOneCore& operator=(const PinnedToOneCore&) = delete;

  private:
    std::vector<unsigned char> before_;  // the affinity mask as it was
    bool pinned_ = false;
};

// How fast `turn` goes: it is called again and again until `at_least`
// has passed, and returns what it did each time (instructions, characters);
// the answer is their sum a second.
double rate_of(const std::function<double()>& turn,
               std::chrono::milliseconds at_least = std::chrono::milliseconds(40));

struct RatioSpread {
    double median = 0, min = 0, max = 0;
    size_t pairs = 0;
};

// The ratios figure[i] / yardstick[i] of the pairs of rounds.
RatioSpread ratio_spread(const std::vector<double>& figure, const std::vector<double>& yardstick);
double median_of(std::vector<double> values);

// The spread as the counters NAME (the median), NAME_min and NAME_max.
void report_ratio(benchmark::State& state, const std::string& name, const RatioSpread& r);

}  // namespace h112::bench
