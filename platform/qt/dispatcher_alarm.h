// An alarm that wakes the event dispatcher of the program's main thread at
// a given moment, to the microsecond: Qt's own timers count whole
// milliseconds, too coarse for the printer delay's characters of 1.5 to 2
// ms. A timer of the host's (a file that becomes readable at the moment)
// stands among the files the dispatcher waits on, so the wait ends then as
// it ends for an event.
#pragma once

#include <QSocketNotifier>
#include <chrono>
#include <memory>

namespace h112 {

class DispatcherAlarm {
  public:
    using Clock = std::chrono::steady_clock;

    DispatcherAlarm();
    ~DispatcherAlarm();
    DispatcherAlarm(const DispatcherAlarm&) = delete;
    DispatcherAlarm& operator=(const DispatcherAlarm&) = delete;

    // Whether the host gave the alarm its timer; without one, set and
    // cancel do nothing.
    bool works() const { return fd_ >= 0; }
    // Wakes the dispatcher once at `at` (at once when it has passed), in
    // place of any alarm set before.
    void set(Clock::time_point at);
    // No wake from the alarm set last.
    void cancel();

  private:
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace h112
