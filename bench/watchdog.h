// Ends a run whose events stopped arriving, so that a lost event shows as
// a figure instead of a benchmark that never ends.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

#include "cpu/machine_state.h"

namespace h112::bench {

class RunWatchdog {
  public:
    static constexpr std::chrono::seconds kPatience{30};

    explicit RunWatchdog(MachineState& s) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this, &s] {
            fired_ = true;
            s.running = 0;
        });
    }
    void start() { timer_.start(kPatience); }
    void stop() { timer_.stop(); }
    bool fired() const { return fired_; }

  private:
    QTimer timer_;
    bool fired_ = false;
};

}  // namespace h112::bench
