// A window system that counts the printer delay's pumps: every call goes
// on to another backend, and each poll_events is also counted. (The run
// loop's pump_events would poll at every instruction through it, so it is
// for the printer delay alone.)
#pragma once

#include <cstdint>

#include "platform/forwarding_platform.h"

namespace h112::bench {

class CountingPlatform final : public ForwardingPlatform {
  public:
    explicit CountingPlatform(Platform& inner) : ForwardingPlatform(inner) {}

    int64_t polls() const { return polls_; }

    void poll_events() override {
        ++polls_;
        inner_.poll_events();
    }

  private:
    int64_t polls_ = 0;
};

}  // namespace h112::bench
