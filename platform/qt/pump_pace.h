// How often the run loop's pump really looks at the window system.
//
// The run loop owes the window system a pump for every instruction, and
// hands them over after each stretch of instructions. An instruction takes
// some nanoseconds, a look at the window system a few
// microseconds, so looking every time would slow a run many times over,
// while looking too seldom would let the operator's click on RN/STP wait.
// The pump therefore only counts down, and looks when the count runs out;
// this pace sets the count so that looks come every 100 to 400 µs of wall
// time (about every 200 µs), whatever the speed of the instructions between
// them, and so an event reaches its handler well within a millisecond.
//
// At each look the pace measures the wall time since the previous look
// and the number of pump calls made in it, and from them how long the
// whole count would last at that rate. When that is under 100 µs the count
// doubles; when it is over 400 µs it is cut at once to what would have
// lasted 200 µs, which is at least a halving (so a sudden slowdown is
// caught at the next look, not after many). The count stays within 1 and
// 1 << 20. A look made
// without any pump call since the previous one (the printer delay and the
// main loop look on their own) tells nothing of the rate and leaves the
// count alone. A handler that begins also restarts the measurement, since
// the window system was looked at just then.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace h112 {

class PumpPace {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr int32_t kMinCount = 1;
    static constexpr int32_t kMaxCount = 1 << 20;
    static constexpr std::chrono::microseconds kFastest{100};
    static constexpr std::chrono::microseconds kAim{200};
    static constexpr std::chrono::microseconds kSlowest{400};

    // A look at the window system at `now`, with `left` pump calls of the
    // count not yet made (0 or less when the count ran out). Returns the
    // new count.
    int32_t look(Clock::time_point now, int32_t left);

    // The window system was looked at just now; measure from here, with
    // `left` pump calls of the count still to come.
    void restart(Clock::time_point now, int32_t left);

    int32_t count() const { return count_; }

  private:
    int32_t count_ = kMinCount;  // the count set at each look
    int32_t left_ = kMinCount;   // what was left of it when the measurement began
    std::optional<Clock::time_point> since_;
};

}  // namespace h112
