// The debugging core: breakpoints, watchpoints, an instruction history, and
// stepping back through it, exactly. No window system here: the Debugger
// window and h112-run drive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cpu/machine_state.h"
#include "cpu/processor_hooks.h"
#include "cpu/run_observer.h"
#include "debug/device_log.h"
#include "debug/history.h"
#include "devices/devices.h"

namespace h112 {

struct Breakpoint {
    int32_t address = 0;       // 0 to 017777
    int32_t ignore_count = 0;  // hits passed over before it stops a run
};

struct Watchpoint {
    int32_t address = 0;   // 0 to 017777
    bool on_read = false;  // also stop after an instruction read the word
    int32_t ignore_count = 0;
};

// One executed instruction, as it left the machine.
struct HistoryEntry {
    int32_t address = 0;                       // where it was fetched
    int32_t word = 0;                          // the instruction word
    int32_t A = 0, carry = 0, upper_bank = 0;  // after it
};

enum class DebugStop : uint8_t {
    None,        // the run ended for another reason (HLT, RN/STP, step limit)
    Breakpoint,  // P reached a breakpoint
    Watchpoint,  // an instruction wrote (or read) a watched word
    Oldest,      // stepping back reached the oldest recorded instruction
};

// What stepping back restores: A, P, W, carry, upper_bank and the lamp
// throttle's instruction_counter, every memory word, the keyboard (typed
// line, read position, waiting carriage return, paste), the display's text
// model and cursor, and the cassette's name and mark. What says what the
// machine is doing or how the operator set it up stays as it is: running,
// run_in_progress, panel_mode, selected_register, break_address and the
// speed. Nothing outside the machine is undone: tapes and the memory image
// on disk, the tape open in the file slot, what the teletype printed
// elsewhere, and the DisplayWindow's drawing. Words the operator deposits
// and tapes loaded from the panel are not instructions and are not undone.
//
// The debugger watches runs through the processor's hooks, whose observer()
// must return this debugger's observer(), as the machine's do: the hooks it
// is given, with which run() and step() here run, and those of the runs and
// single steps started elsewhere (the front panel's).
class Debugger : private RunObserver {
  public:
    Debugger(MachineState& state, Devices& devices, ProcessorHooks& hooks);
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // Breakpoints and watchpoints; false for an address outside 0 to 017777.
    // Setting one again replaces it. An ignore count is used up by the hits
    // of forward runs; stepping back neither uses nor restores it.
    bool set_breakpoint(int32_t address, int32_t ignore_count = 0);
    void clear_breakpoint(int32_t address);
    bool has_breakpoint(int32_t address) const;
    std::vector<Breakpoint> breakpoints() const;  // by address
    bool set_watchpoint(int32_t address, bool on_read = false, int32_t ignore_count = 0);
    void clear_watchpoint(int32_t address);
    std::vector<Watchpoint> watchpoints() const;

    // The history of the last `length` instructions (0: none kept); false
    // for a length beyond kMaxHistory.
    static constexpr size_t kMaxHistory = 16'000'000;
    bool set_history_length(size_t length);
    size_t history_length() const;
    size_t history_size() const;                 // instructions recorded now
    HistoryEntry history_entry(size_t i) const;  // 0 is the oldest

    // Whether anything watches the run: a breakpoint, a watchpoint or the
    // history. Without, a run goes at full speed.
    bool active() const;

    // One instruction, as START's single step executes it, recorded.
    void step();
    // Runs (running set to 1) until HLT, a breakpoint, a watchpoint, RN/STP
    // or `max_steps`; returns why it stopped. A run started at a breakpoint
    // passes it.
    DebugStop run(uint64_t max_steps = UINT64_MAX);
    // Undoes the last recorded instruction: registers, flags, memory, the
    // keyboard, the display's text model and cursor, the cassette's name
    // and mark as they were before it. False when nothing is recorded.
    bool step_back();
    // Steps back to the previous breakpoint or watchpoint hit, or to the
    // oldest recorded instruction.
    DebugStop reverse_continue();

    // Why the last run or reverse run stopped, and where.
    DebugStop last_stop() const;
    uint64_t instructions_executed() const;  // counted since the debugger began

    // --- Beside the above ---

    // The stop of a run: with P at a breakpoint, before the instruction
    // there; with a watched word, after the instruction that touched it.
    // A reverse run stops where a forward run would have. Ignore counts
    // apply to forward runs only; the break address of the Break window
    // stops a run as always (DebugStop::None).
    //
    // step_back and reverse_continue do nothing during a run (false and
    // DebugStop::None). instructions_executed counts what the debugger saw:
    // while active, every instruction of every run and single step; while
    // not, those of its own run() and step(); less those stepped back.

    // The observer the machine's hooks return: this debugger while it is
    // active(), else none, so that a run goes at full speed.
    RunObserver* observer() { return active() ? this : nullptr; }

    // Forgets the history, keeping its length: the machine was initialised
    // afresh.
    void clear_history();

    // Called with every recorded instruction once it has executed, in
    // order, at the end of the stretch it ran in (before any events): a
    // trace. Needs a history length of at least 1; an empty function ends it.
    void set_trace(std::function<void(const HistoryEntry&)> sink);

  private:
    // RunObserver.
    ObservedStretch begin_stretch(int64_t length) override;
    bool end_stretch(int64_t done, const StretchHits& hits) override;
    void run_ended(RunStop stop) override;

    struct After {  // the registers of a history entry
        int32_t W = 0, A = 0, carry = 0, upper_bank = 0;
        bool operator==(const After&) const = default;
    };
    After registers_now() const;
    // Looks at what changed outside the instructions since the last look.
    void look_outside();
    void trim();
    void forget_records();
    HistoryEntry entry_at(uint64_t seq) const;
    void undo_newest();
    bool newest_touched_watched_word(bool reads_watched);
    bool watch_stops(int32_t address, bool written);

    MachineState& state_;
    Devices& devices_;
    ProcessorHooks& hooks_;

    std::map<int32_t, Breakpoint> breakpoints_;
    std::map<int32_t, Watchpoint> watchpoints_;
    AddressSet breakpoint_set_, watched_writes_, watched_reads_;

    History history_;
    DeviceLog device_log_;
    // The registers after the newest record, as the stretch left them, and
    // those after older records that events changed before the next.
    After after_;
    std::deque<std::pair<uint64_t, After>> after_notes_;
    uint64_t executed_ = 0;  // the number of the next instruction
    uint64_t observed_ = 0;  // instructions the observer saw in the current run()
    std::function<void(const HistoryEntry&)> trace_;

    DebugStop last_stop_ = DebugStop::None;
    DebugStop pending_stop_ = DebugStop::None;  // what the hits of the run stopped for
};

}  // namespace h112
