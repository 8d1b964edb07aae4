// Processor hooks that hand every call on to other hooks (the machine's): a
// base for tests, fuzz checks and benchmarks that watch or change one part
// of what the processor asks of the machine and override only that part.
#pragma once

#include <chrono>
#include <cstdint>

#include "cpu/processor_hooks.h"

namespace h112 {

class ForwardingHooks : public ProcessorHooks {
  public:
    explicit ForwardingHooks(ProcessorHooks& inner) : inner_(inner) {}

    void io_instruction() override { inner_.io_instruction(); }
    void lamps_due() override { inner_.lamps_due(); }
    void run_started() override { inner_.run_started(); }
    void break_reached() override { inner_.break_reached(); }
    void run_ended() override { inner_.run_ended(); }
    int64_t pump_calls_before_look() override { return inner_.pump_calls_before_look(); }
    void pump_events(int64_t calls) override { inner_.pump_events(calls); }
    void poll_events() override { inner_.poll_events(); }
    bool poll_events_paced(std::chrono::steady_clock::time_point now) override {
        return inner_.poll_events_paced(now);
    }
    void wait_for_events(std::chrono::microseconds limit) override {
        inner_.wait_for_events(limit);
    }
    DelayWait wait_for_events_until(std::chrono::steady_clock::time_point deadline,
                                    std::chrono::steady_clock::time_point& woke) override {
        return inner_.wait_for_events_until(deadline, woke);
    }
    RunObserver* observer() override { return inner_.observer(); }
    PredecodedMemory* predecoded() override { return inner_.predecoded(); }

  private:
    ProcessorHooks& inner_;
};

}  // namespace h112
