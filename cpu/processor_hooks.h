// What the processor needs of the rest of the machine, and all it knows of
// it: the I/O group's devices, the lamps that show its registers, and the
// window system's events. The machine implements these hooks; each has an
// empty default, so a processor with no hooks at all runs programs without
// devices, lamps or events.
//
// The hooks are called where the run loop leaves its quiet stretch (after
// the stretch, or around an I/O instruction), never once per instruction of
// a stretch, so that their cost does not count in the processor's speed.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

namespace h112 {

class RunObserver;
class PredecodedMemory;
class DelayClock;

class ProcessorHooks {
  public:
    virtual ~ProcessorHooks() = default;

    // An I/O instruction (the words 04000 to 04377), held in W with P
    // already past it: the devices act, and the hook skips the next word by
    // moving P on when the device says so.
    virtual void io_instruction() {}

    // The lamp-refresh throttle let a refresh through (see lamp_refresh_due):
    // redraw the lamps that show the registers.
    virtual void lamps_due() {}

    // The run loop begins (the run lamp lights), stops at the break address
    // (the mode lamps darken), and ends (the run and mode lamps darken).
    virtual void run_started() {}
    virtual void break_reached() {}
    virtual void run_ended() {}

    // Events. The run loop counts pump calls and hands them over in one go
    // after each stretch; pump_calls_before_look says how many may pass
    // before the window system must be looked at. poll_events looks at once.
    virtual int64_t pump_calls_before_look() { return std::numeric_limits<int64_t>::max(); }
    virtual void pump_events(int64_t calls) { (void)calls; }
    virtual void poll_events() {}
    // The printer delay's pump, with the time of the delay's last reading of
    // the clock: a backend may let it pass without a look when it looked a
    // moment before. Returns false when it certainly ran no handler (nothing
    // was looked at, or nothing was pending), so that the delay need not
    // read the clock again to learn how long the pump took.
    virtual bool poll_events_paced(std::chrono::steady_clock::time_point now) {
        (void)now;
        poll_events();
        return true;
    }
    // Sleeps until an event is pending or `limit` has passed, then delivers
    // what is pending: a program waiting for a key.
    virtual void wait_for_events(std::chrono::microseconds limit) { (void)limit; }
    // The printer delay's wait: sleeps until `deadline` on the host's steady
    // clock or until an event is pending, whichever comes first, and
    // delivers what is pending then; it is one of the delay's pumps, and
    // `woke` is set to when its first handler began. Hooks that cannot wait
    // so (the default) answer Unable at once, having done nothing, and the
    // delay sleeps pass by pass on its own clock.
    enum class DelayWait : uint8_t {
        Unable,   // nothing was done
        Slept,    // the deadline came, and no handler ran
        Handled,  // an event came first and its handler ran
    };
    virtual DelayWait wait_for_events_until(std::chrono::steady_clock::time_point deadline,
                                            std::chrono::steady_clock::time_point& woke) {
        (void)deadline;
        (void)woke;
        return DelayWait::Unable;
    }

    // What watches the run (cpu/run_observer.h), asked for before each
    // stretch and each single step; with none, the run loop takes its fast
    // path.
    virtual RunObserver* observer() { return nullptr; }

    // The table of decoded words the run loop's fast path runs from
    // (cpu/predecoded.h); with none it decodes every word as it fetches it.
    virtual PredecodedMemory* predecoded() { return nullptr; }

    // The clock the printer delay keeps its pace by (cpu/delay_clock.h);
    // with none, the host's steady clock and its sleep.
    virtual DelayClock* delay_clock() { return nullptr; }
};

}  // namespace h112
