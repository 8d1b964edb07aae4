/*
 * Wakes a thread waiting in Qt's event loop through a timerfd: set arms it for an absolute moment,
 * its expiry makes the descriptor readable, and the notifier's handler then reads it empty.
 */
#include "platform/qt/dispatcher_alarm.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>

namespace h112 {

// The steady clock is the host's monotonic clock, which the timer counts in.
DispatcherAlarm::DispatcherAlarm()
    : fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
    if (fd_ < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        uint64_t expirations = 0;
        // Until the expiry is read the descriptor stays readable, and the notifier would fire
        // again on each round of the loop.
        [[maybe_unused]] const ssize_t got = ::read(fd_, &expirations, sizeof expirations);
    });
}

DispatcherAlarm::~DispatcherAlarm() {
    // The notifier watches fd_, so it must go before the descriptor is closed.
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

void DispatcherAlarm::set(Clock::time_point at) {
    if (fd_ < 0) return;
    const auto since = at.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(seconds.count());
    when.it_value.tv_nsec = static_cast<long>((since - seconds).count());
    // A moment of 0 would disarm the timer: the earliest moment there is.
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr);
}

void DispatcherAlarm::cancel() {
    if (fd_ < 0) return;
    const itimerspec off{};
    ::timerfd_settime(fd_, 0, &off, nullptr);
    // The descriptor is non-blocking: with no expiry pending this read fails at once instead of
    // holding up the caller.
    uint64_t expirations = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd_, &expirations, sizeof expirations);
}

}  // namespace h112
