// An alarm that wakes the event dispatcher of the program's main thread at
// a given moment, to the microsecond: Qt's own timers count whole
// milliseconds, too coarse for the printer delay's characters of 1.5 to 2
// ms. A thread of its own sleeps until the moment and wakes the dispatcher,
// which then returns from its wait as it would for an event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class QAbstractEventDispatcher;

namespace h112 {

class DispatcherAlarm {
  public:
    using Clock = std::chrono::steady_clock;

    explicit DispatcherAlarm(QAbstractEventDispatcher* dispatcher);
    ~DispatcherAlarm();
    DispatcherAlarm(const DispatcherAlarm&) = delete;
    DispatcherAlarm& operator=(const DispatcherAlarm&) = delete;

    // Wakes the dispatcher once at `at` (at once when it has passed), in
    // place of any alarm set before.
    void set(Clock::time_point at);
    // No wake from the alarm set last, unless it is already under way.
    void cancel();

  private:
    void run();

    QAbstractEventDispatcher* dispatcher_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> at_;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace h112
