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

}  // namespace h112
