// The suites of benchmarks, registered by main once the application
// exists, and the names their figures are reported under: a group, a
// variant, and the Speed preset ("isz_jmp/superfast").
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace h112::bench {

// "slowest" to "superfast", from the Speed menu's labels.
std::string speed_name(int32_t preset);

inline std::string bench_name(const std::string& group, const std::string& variant) {
    return group + "/" + variant;
}
inline std::string bench_name(const std::string& group, const std::string& variant,
                              int32_t preset) {
    return group + "/" + variant + "/" + speed_name(preset);
}

// A benchmark that makes one pass and times its own events, reported in
// milliseconds.
template <class Function, class... Args>
void register_once(const std::string& name, Function function, Args... args) {
    benchmark::RegisterBenchmark(name.c_str(), function, args...)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

inline constexpr int32_t kSuperfast = 6;
inline constexpr int32_t kStandard = 3;
inline constexpr int32_t kSlowest = 0;

void register_run_speed();
void register_host_wake();
void register_time_travel();
void register_paired_speed();
void register_print_and_read();
#ifdef H112_BENCH_WITH_QT
void register_responsiveness();
void register_key_wait();
void register_printing();
void register_debugger_window();
#endif

}  // namespace h112::bench
