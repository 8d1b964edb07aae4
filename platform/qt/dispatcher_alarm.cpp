#include "platform/qt/dispatcher_alarm.h"

#include <QAbstractEventDispatcher>

namespace h112 {

DispatcherAlarm::DispatcherAlarm(QAbstractEventDispatcher* dispatcher)
    : dispatcher_(dispatcher), thread_([this] { run(); }) {}

DispatcherAlarm::~DispatcherAlarm() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    changed_.notify_one();
    thread_.join();
}

void DispatcherAlarm::set(Clock::time_point at) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        at_ = at;
    }
    changed_.notify_one();
}

void DispatcherAlarm::cancel() {
    const std::lock_guard<std::mutex> lock(mutex_);
    at_.reset();
}

void DispatcherAlarm::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ending_) {
        if (!at_) {
            changed_.wait(lock);
            continue;
        }
        const Clock::time_point at = *at_;
        if (Clock::now() < at) {
            // A new moment, a cancel or the end wakes the wait early; each
            // is looked at again from the top.
            changed_.wait_until(lock, at);
            continue;
        }
        at_.reset();
        if (dispatcher_ != nullptr) dispatcher_->wakeUp();
    }
}

}  // namespace h112
