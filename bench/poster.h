// The operator, as a second thread: it posts events into the application's
// queue while the main thread is busy in a run, one at a time. It waits
// until the main thread is ready for the next event (arm), pauses for a
// random 0.2 to 1.5 ms, so that events arrive at every moment of the
// pump's cadence, notes the time and posts. Whoever receives the event asks
// `latency_us` how long it waited.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

namespace h112::bench {

class Poster {
  public:
    // Posts the i-th event; called on the poster's own thread, so it may
    // only use what is safe from there (QCoreApplication::postEvent).
    using Post = std::function<void(size_t)>;

    Poster(size_t count, Post post);
    ~Poster();  // stops posting and waits for the thread
    Poster(const Poster&) = delete;
    Poster& operator=(const Poster&) = delete;

    // The main thread is ready for the next event.
    void arm() { armed_.store(true); }
    // Microseconds since the event in flight was posted.
    double latency_us() const;

  private:
    void post_all();

    const size_t count_;
    const Post post_;
    std::atomic<bool> armed_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> posted_at_ns_{0};
    std::thread thread_;  // last: it starts once everything above exists
};

}  // namespace h112::bench
