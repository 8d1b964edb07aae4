// The clock the printer delay keeps its pace by: the host's steady clock
// and a sleep, or, in a test, a clock of the test's own.
#pragma once

#include <chrono>
#include <thread>

namespace h112 {

class DelayClock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~DelayClock() = default;
    virtual TimePoint now() = 0;
    virtual void sleep_for(std::chrono::nanoseconds length) = 0;
};

class SteadyDelayClock final : public DelayClock {
  public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::nanoseconds length) override {
        std::this_thread::sleep_for(length);
    }
};

// A clock on which time passes only as it is read and slept: a delay on it
// makes all its passes and pumps at once. Replaying the history runs the
// printer delay on it.
class InstantDelayClock final : public DelayClock {
  public:
    TimePoint now() override {
        t_ += std::chrono::microseconds(1);
        return t_;
    }
    void sleep_for(std::chrono::nanoseconds length) override {
        t_ += std::chrono::duration_cast<TimePoint::duration>(length);
    }

  private:
    TimePoint t_{};
};

}  // namespace h112
