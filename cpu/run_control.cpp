#include "cpu/run_control.h"

#include <algorithm>
#include <chrono>

#include "cpu/instructions.h"
#include "cpu/predecoded.h"
#include "cpu/predecoded_stretch.h"
#include "cpu/run_observer.h"

namespace h112 {

namespace {
// Waits shorter than this spin: a sleep could not end them precisely.
constexpr auto kSpinBelow = std::chrono::microseconds(5);
}  // namespace

void choose_speed(MachineState& s, int32_t preset) {
    if (preset < 0 || preset >= static_cast<int32_t>(kSpeedPresets.size())) return;
    const SpeedPreset& chosen = kSpeedPresets[static_cast<size_t>(preset)];
    s.lamp_refresh_interval = chosen.lamp_refresh_interval;
    s.print_delay = chosen.print_delay;
}

namespace {

// How many instructions may run before anything but the break test and
// the run flag needs a look: the next real look of the event pump, the
// next lamp refresh the throttle lets through, the caller's limit.
int64_t quiet_stretch(const MachineState& s, ProcessorHooks& hooks, uint64_t left) {
    int64_t n = left > uint64_t{INT64_MAX} ? INT64_MAX : static_cast<int64_t>(left);
    n = std::min(n, hooks.pump_calls_before_look());
    if (s.running == 1)
        n = std::min<int64_t>(n, int64_t{s.lamp_refresh_interval} - s.instruction_counter);
    return std::max<int64_t>(n, 1);
}

// After a stretch of `done` instructions: the count and a throttled lamp
// refresh. A stretch that did nothing stopped before an I/O instruction,
// which runs alone through step, since the devices pump and draw
// themselves. Returns the instructions done.
int64_t end_of_stretch(MachineState& s, ProcessorHooks& hooks, int64_t done) {
    if (done == 0) {
        step(s, hooks);
        return 1;
    }
    s.instruction_counter = static_cast<int32_t>(s.instruction_counter + done);
    if (lamp_refresh_due(s)) hooks.lamps_due();
    return done;
}

// A stretch on the fast path; returns the instructions done. A function of
// its own, so that its inner loop has the machine's registers to itself.
[[gnu::noinline]] int64_t fast_stretch(MachineState& s, ProcessorHooks& hooks, int64_t stretch) {
    int64_t done = 0;
    Registers r = Registers::of(s);
    Memory& memory = s.main_memory;
    const int32_t break_address = s.break_address;
    while (done < stretch) {
        if (is_io_instruction(memory[static_cast<uint32_t>(r.P) & kAddressMask])) break;
        fetch(r, memory);
        execute_without_io(r, memory);
        ++done;
        if (r.P == break_address || r.running == 0) break;
    }
    r.store(s);
    return end_of_stretch(s, hooks, done);
}

// A stretch on predecoded memory: the same instructions, stretch and
// counts as fast_stretch, from the table's handlers.
[[gnu::noinline]] int64_t predecoded_stretch(MachineState& s, ProcessorHooks& hooks,
                                             PredecodedMemory& table, int64_t stretch) {
    const int64_t done = table.options.dispatch == Dispatch::Threaded
                             ? threaded_stretch(s, table, stretch)
                             : switch_stretch(s, table, stretch);
    return end_of_stretch(s, hooks, done);
}

// The hooks' predecoded table when a stretch may run from it (a run, from
// an address in memory), else null.
PredecodedMemory* usable_table(const MachineState& s, ProcessorHooks& hooks) {
    PredecodedMemory* table = hooks.predecoded();
    return table != nullptr && s.running != 0 && s.P >= 0 && s.P < kMemoryWords ? table : nullptr;
}

// A stretch that nothing observes: from the predecoded table when the
// hooks have one, else decoding each word.
int64_t unobserved_stretch(MachineState& s, ProcessorHooks& hooks, int64_t stretch) {
    if (PredecodedMemory* table = usable_table(s, hooks))
        return predecoded_stretch(s, hooks, *table, stretch);
    return fast_stretch(s, hooks, stretch);
}

// --- The observed path ------------------------------------------------------------------

constexpr AddressSet kNoAddresses{};

bool looks_at_each_instruction(const ObservedStretch& view) {
    return view.records != nullptr || view.breakpoints != nullptr || view.watched_writes != nullptr;
}

StepRecord record_of(const Registers& r, int32_t instruction_counter) {
    return {r.A,
            r.W,
            instruction_counter,
            0,
            static_cast<uint16_t>(static_cast<uint32_t>(r.P) & kAddressMask),
            kNothingWritten,
            static_cast<uint8_t>(r.carry),
            static_cast<uint8_t>(r.upper_bank)};
}

// A stretch as the fast loop below runs it, with each instruction recorded
// before it executes (kRecord: the registers and the word it is about to
// write) and tested after it: P at a breakpoint, and (kWatch) a watched word
// written or read. The stretch ends after the instruction that hit one. An
// I/O instruction runs alone, through step. Returns the instructions done.
template <bool kRecord, bool kWatch>
int64_t observed_stretch(MachineState& s, ProcessorHooks& hooks, const ObservedStretch& view,
                         int64_t stretch, StretchHits& hits) {
    int64_t done = 0;
    Registers r = Registers::of(s);
    Memory& memory = s.main_memory;
    const int32_t break_address = s.break_address;
    const int32_t counter = s.instruction_counter;
    const AddressSet& breakpoints = view.breakpoints != nullptr ? *view.breakpoints : kNoAddresses;
    StepRecord* records = view.records;
    while (done < stretch) {
        if (is_io_instruction(memory[static_cast<uint32_t>(r.P) & kAddressMask])) break;
        if constexpr (kRecord) records[done] = record_of(r, static_cast<int32_t>(counter + done));
        fetch(r, memory);
        bool watched = false;
        if constexpr (kRecord || kWatch) {
            if (const int32_t written = word_written(r, memory); written >= 0) {
                if constexpr (kRecord) {
                    records[done].written = static_cast<uint16_t>(written);
                    records[done].old_word = memory[static_cast<uint32_t>(written)];
                }
                if constexpr (kWatch) {
                    if (view.watched_writes->contains(written)) {
                        hits.written = written;
                        watched = true;
                    }
                }
            }
        }
        if constexpr (kWatch) {
            const AddressSet& reads = *view.watched_reads;
            if (const int32_t pointer = pointer_read(r, memory); reads.contains(pointer)) {
                hits.read_pointer = pointer;
                watched = true;
            }
            if (const int32_t operand = operand_read(r, memory); reads.contains(operand)) {
                hits.read_operand = operand;
                watched = true;
            }
        }
        execute_without_io(r, memory);
        ++done;
        if (r.P == break_address || r.running == 0) break;
        if (breakpoints.contains(r.P)) {
            hits.breakpoint = true;
            break;
        }
        if (watched) break;
    }
    r.store(s);
    if (done == 0) {
        // An I/O instruction, which writes no memory word.
        if constexpr (kRecord) records[0] = record_of(r, counter);
        step(s, hooks);
        hits.breakpoint = breakpoints.contains(s.P);
        return 1;
    }
    s.instruction_counter = static_cast<int32_t>(s.instruction_counter + done);
    if (lamp_refresh_due(s)) hooks.lamps_due();
    return done;
}

[[gnu::noinline]] int64_t observed_stretch(MachineState& s, ProcessorHooks& hooks,
                                           const ObservedStretch& view, int64_t stretch,
                                           StretchHits& hits) {
    const bool watch = view.watched_writes != nullptr;
    stretch = std::min(stretch, view.room);
    if (view.records != nullptr) {
        return watch ? observed_stretch<true, true>(s, hooks, view, stretch, hits)
                     : observed_stretch<true, false>(s, hooks, view, stretch, hits);
    }
    return watch ? observed_stretch<false, true>(s, hooks, view, stretch, hits)
                 : observed_stretch<false, false>(s, hooks, view, stretch, hits);
}

// A stretch with breakpoints and watched words but no records, on the
// predecoded table: the breakpoints are traps for its length, the watched
// words a bit the handlers that write (and read) test. The same stops as
// the observed path.
int64_t watched_stretch(MachineState& s, ProcessorHooks& hooks, PredecodedMemory& table,
                        const ObservedStretch& view, int64_t stretch, StretchHits& hits) {
    table.traps = view.breakpoint_list;
    table.trap_count = view.breakpoints != nullptr ? view.breakpoint_count : 0;
    table.watched_writes = view.watched_writes;
    table.watched_reads = view.reads_watched ? view.watched_reads : nullptr;
    table.hits = &hits;
    const int64_t done = predecoded_stretch(s, hooks, table, stretch);
    table.traps = nullptr;
    table.trap_count = 0;
    table.watched_writes = nullptr;
    table.watched_reads = nullptr;
    table.hits = nullptr;
    // Where P stands after the stretch, unless the break address or a HLT
    // ended it, which the run loop takes first.
    hits.breakpoint = view.breakpoints != nullptr && s.running != 0 && s.P != s.break_address &&
                      view.breakpoints->contains(s.P);
    return done;
}

}  // namespace

void single_step(MachineState& s, ProcessorHooks& hooks) {
    RunObserver* observer = hooks.observer();
    if (observer == nullptr) {
        step(s, hooks);
        return;
    }
    // A stretch of one instruction counts and refreshes the lamps as step
    // does; its hits are the observer's to count, and stop nothing.
    observer->run_begins(true);
    const ObservedStretch view = observer->begin_stretch(1);
    StretchHits hits;
    if (looks_at_each_instruction(view)) {
        observed_stretch(s, hooks, view, 1, hits);
    } else {
        step(s, hooks);
    }
    observer->end_stretch(1, hits);
    observer->step_ended();
}

RunResult run_loop(MachineState& s, ProcessorHooks& hooks, uint64_t max_steps) {
    RunResult result;
    const uint64_t limit = max_steps == 0 ? 1 : max_steps;
    uint64_t left = limit;  // instructions the caller still allows

    s.run_in_progress = 1;
    hooks.run_started();
    if (RunObserver* observer = hooks.observer()) observer->run_begins(false);
    for (;;) {
        // Every instruction is followed by a throttled lamp refresh, an event
        // pump and the break test. Over a stretch in which neither the pump
        // nor the throttle can act, only the break test and the run flag are
        // looked at after each instruction; the counts are brought up to date
        // at the end of the stretch, which ends where the pump or the lamps
        // are due, or before an I/O instruction, which runs through step
        // since the devices pump and draw themselves.
        const int64_t stretch = quiet_stretch(s, hooks, left);
        int64_t done = 0;
        bool observer_stops = false;
        if (RunObserver* observer = hooks.observer()) {
            // The observed path: the same stretch, recorded and tested.
            StretchHits hits;
            const ObservedStretch view = observer->begin_stretch(stretch);
            PredecodedMemory* table = usable_table(s, hooks);
            if (!looks_at_each_instruction(view)) {
                done = unobserved_stretch(s, hooks, std::min(stretch, view.room));
            } else if (view.records == nullptr && table != nullptr) {
                done = watched_stretch(s, hooks, *table, view, std::min(stretch, view.room), hits);
            } else {
                done = observed_stretch(s, hooks, view, stretch, hits);
            }
            observer_stops = observer->end_stretch(done, hits);
        } else {
            done = unobserved_stretch(s, hooks, stretch);
        }
        left -= static_cast<uint64_t>(done);
        hooks.pump_events(done);

        if (s.P == s.break_address) {
            s.running = 0;
            hooks.break_reached();
            result.stop = RunStop::Break;
            break;
        }
        if (s.running == 0) {
            result.stop = s.W == kHLT ? RunStop::Halt : RunStop::Stopped;
            break;
        }
        if (observer_stops) {
            s.running = 0;
            hooks.break_reached();
            result.stop = RunStop::Observer;
            break;
        }
        if (left == 0) {
            result.stop = RunStop::StepLimit;
            break;
        }
    }
    result.steps = limit - left;
    hooks.run_ended();
    s.panel_mode = kNoMode;
    s.run_in_progress = 0;
    if (RunObserver* observer = hooks.observer()) observer->run_ended(result.stop);
    return result;
}

void idle_in_key_wait(const MachineState& s, ProcessorHooks& hooks) {
    if (s.run_in_progress != 1 || s.running != 1) return;
    // The read stood just before P; the word at P is fetched as the
    // processor will, and a direct JMP's target taken as it will take it.
    const int32_t read_at = s.P == 0 ? kMemoryWords - 1 : s.P - 1;
    Registers after = Registers::of(s);
    fetch(after, s.main_memory);
    if ((after.W & (kIndirectBit | kOpcodeField)) != kJMP) return;
    if (static_cast<int32_t>(effective_address(after, s.main_memory, after.W)) != read_at) return;
    hooks.wait_for_events(kKeyWaitSlice);
}

void printer_delay(MachineState& s, ProcessorHooks& hooks, DelayClock& clock) {
    using TimePoint = DelayClock::TimePoint;
    using DelayWait = ProcessorHooks::DelayWait;
    // Each pass ends at a deadline one pass length after the one before, so
    // a sleep that overshoots is made up by the next pass and the whole
    // character keeps its length; print_delay is read afresh in every pass,
    // so a Speed choice during the delay applies to the rest of it.
    //
    // The clock is read once a pass at most where no wait is due, and not at
    // all while the last reading already lies past the pass's deadline and
    // no handler can have run since: that pass is over whatever the time is
    // now. At "6 Superfast" a pass lasts a nanosecond, far less than a
    // reading, so most of a character's passes read nothing.
    //
    // Where the hooks can sleep until an event comes, a pass that must wait
    // sleeps to the end of the whole character instead, as the passes after
    // it would find nothing to pump while no event comes; that sleep is the
    // pass's pump. An event ends it early and is handled at once, and the
    // passes left wait on from there. Once the sleep reached the end of the
    // character, the pumps of the passes it covered come one after another:
    // a host sleep costs far more than a look that finds nothing.
    TimePoint reading = clock.now();
    TimePoint deadline = reading;
    TimePoint pump_began = reading;
    std::chrono::nanoseconds pumped_pass{0};  // the length of the pass that pumped last
    bool fresh = true;                        // the reading was taken after the last pump
    bool handled = false;                     // the last pump may have run a handler
    bool waited_last = false;                 // the last pump was a wait
    // Once a pass of the character has waited, the passes that follow each
    // other when the wait ends redraw the lamps only where a handler may
    // have run since the last redraw: otherwise they would draw the very
    // same lamps again.
    bool any_wait = false, lamps_current = false;
    for (int32_t pass = 0; pass < kPrintDelayPasses; ++pass) {
        const int64_t counts = std::max<int64_t>(s.print_delay, 0);
        const auto length = std::chrono::nanoseconds(counts * kNanosecondsPerPrintCount);
        if (handled) {
            reading = clock.now();
            fresh = true;
            // A handler that kept the pump busy for longer than a pass does
            // not shorten the passes after it. One that a wait woke for may
            // have begun after the deadline of the pass that waited: the
            // passes move on by the time it took.
            if (reading - pump_began > pumped_pass)
                deadline = waited_last ? deadline + (reading - pump_began) : reading;
        }
        deadline += length;
        DelayWait waited = DelayWait::Unable;
        if (deadline > reading) {
            if (!fresh) reading = clock.now();
            if (deadline - reading > kSpinBelow) {
                const TimePoint character_end = deadline + (kPrintDelayPasses - 1 - pass) * length;
                waited = hooks.wait_for_events_until(character_end, pump_began);
                if (waited == DelayWait::Unable) clock.sleep_for(deadline - reading);
                reading = clock.now();
            }
            if (waited == DelayWait::Unable) {
                while (reading < deadline) reading = clock.now();
            }
        }
        pumped_pass = length;
        // A wait was this pass's pump, and set when its handler began.
        waited_last = waited != DelayWait::Unable;
        if (!waited_last) {
            pump_began = reading;
            handled = hooks.poll_events_paced(reading);
        } else {
            handled = waited == DelayWait::Handled;
            any_wait = true;
        }
        if (handled) lamps_current = false;
        fresh = false;
        s.instruction_counter = kPrintDelayCounter;
        if (lamp_refresh_due(s) && !(any_wait && lamps_current)) {
            hooks.lamps_due();
            lamps_current = true;
        }
    }
}

}  // namespace h112
