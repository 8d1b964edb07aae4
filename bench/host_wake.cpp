// The host's own wake-up, as a baseline for the latencies of the Qt
// benchmarks: the same operator thread (Poster) wakes a main thread that
// sleeps in slices of 1 ms on an eventfd, as the run loop does while a
// program waits for a key, with no window system and no machine in
// between. Its outliers are the host's: a scheduler or a hypervisor that
// holds a sleeping thread back holds the run loop back just the same.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <vector>

#include "bench/measure.h"
#include "bench/poster.h"
#include "bench/suites.h"

namespace h112::bench {

namespace {

constexpr size_t kWakes = 5000;  // as many as the latency benchmarks post together

void host_wake(benchmark::State& state) {
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("no eventfd");
        return;
    }
    std::vector<double> latencies;
    latencies.reserve(kWakes);
    for (auto _ : state) {
        Poster poster(kWakes, [fd](size_t) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
        });
        for (size_t i = 0; i < kWakes; ++i) {
            poster.arm();
            uint64_t count = 0;
            for (;;) {
                pollfd p{fd, POLLIN, 0};
                const timespec slice{0, 1'000'000};
                if (ppoll(&p, 1, &slice, nullptr) > 0 && read(fd, &count, sizeof count) > 0) break;
            }
            latencies.push_back(poster.latency_us());
        }
    }
    close(fd);
    report_latencies(state, latencies);
}

}  // namespace

void register_host_wake() {
    register_once("host_wake/ppoll", host_wake);
}

}  // namespace h112::bench
