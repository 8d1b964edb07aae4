/*
 * Three atomics join the two threads: the main thread arms, the worker takes the arm, pauses,
 * stamps the time and posts, until the count or the destructor's stop ends it.
 */
#include "bench/poster.h"

#include <chrono>
#include <random>

#include "bench/measure.h"

namespace h112::bench {

namespace {

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

}  // namespace

Poster::Poster(size_t count, Post post)
    : count_(count), post_(std::move(post)), thread_([this] { post_all(); }) {}

Poster::~Poster() {
    stop_.store(true);
    thread_.join();
}

double Poster::latency_us() const {
    return static_cast<double>(now_ns() - posted_at_ns_.load()) / 1000.0;
}

void Poster::post_all() {
    std::mt19937 random(112);
    std::uniform_int_distribution<int> pause_us(200, 1500);
    for (size_t i = 0; i < count_; ++i) {
        // The exchange reads and clears the flag in one step, so two arms before this look yield
        // one event.
        while (!armed_.exchange(false)) {
            if (stop_.load()) return;
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
        if (stop_.load()) return;
        // Stored before the post, because the receiver may ask for the latency at once.
        posted_at_ns_.store(now_ns());
        post_(i);
    }
}

}  // namespace h112::bench
