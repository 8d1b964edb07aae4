// A window system that counts the looks of the pump: every call goes on to
// another backend, and each poll_events is also counted.
#pragma once

#include <cstdint>

#include "platform/forwarding_platform.h"

namespace h112::bench {

class CountingPlatform final : public ForwardingPlatform {
  public:
    explicit CountingPlatform(Platform& inner) : ForwardingPlatform(inner) {}

    int64_t polls() const { return polls_; }

  private:
    void before_poll() override { ++polls_; }

    int64_t polls_ = 0;
};

}  // namespace h112::bench
