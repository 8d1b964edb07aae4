/*
 * Sets each new countdown from the time and the calls since the baseline, which both look and
 * restart replace, though only look changes the count.
 */
#include "platform/qt/pump_pace.h"

#include <algorithm>
#include <chrono>

namespace h112 {

int32_t PumpPace::look(Clock::time_point now, int32_t left) {
    // A negative `left` adds the calls made past the end of the count.
    const int64_t pumped = int64_t{left_} - left;
    if (since_ && pumped > 0) {
        const double elapsed = std::chrono::duration<double, std::micro>(now - *since_).count();
        const double whole_count = elapsed * count_ / static_cast<double>(pumped);
        if (whole_count < static_cast<double>(kFastest.count())) {
            count_ = std::min(count_ * 2, kMaxCount);
        } else if (whole_count > static_cast<double>(kSlowest.count())) {
            // A count of 1000 that would last 800 µs becomes 1000 * 200 / 800 = 250.
            const double aimed = count_ * static_cast<double>(kAim.count()) / whole_count;
            count_ = std::max(kMinCount, static_cast<int32_t>(aimed));
        }
    }
    since_ = now;
    left_ = count_;
    return count_;
}

void PumpPace::restart(Clock::time_point now, int32_t left) {
    since_ = now;
    left_ = left;
}

}  // namespace h112
