// The debugging core: breakpoints, watchpoints, and time travel. The
// history is always kept (within a memory budget): snapshots of the whole
// machine every so many instructions and wherever a run or a single step
// begins, and a log of every input that reached the machine from outside
// while it executed. Stepping back restores the newest snapshot at or
// before the instant asked for and replays forward from it with the logged
// inputs, exactly; the instructions the history lists are rebuilt the same
// way, on demand. No window system here: the Debugger window and h112-run
// drive it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cpu/machine_state.h"
#include "cpu/processor_hooks.h"
#include "cpu/run_observer.h"
#include "debug/condition.h"
#include "debug/input_log.h"
#include "debug/keyframes.h"
#include "debug/machine_snapshot.h"
#include "devices/devices.h"
#include "devices/input_journal.h"

namespace h112 {

// A hit is P reaching a breakpoint (or an instruction touching a watched
// word) with the point enabled and its condition holding, in a forward run
// or step; a point stops the run from its hit_target-th hit on. Replays of
// the recorded past (a run or a step after a step back) count no hits.
struct Breakpoint {
    int32_t address = 0;                         // 0 to 017777
    std::shared_ptr<const Condition> condition;  // null: always
    int64_t hit_target = 1;                      // stop from this hit on (1 or more)
    int64_t hits = 0;                            // hits so far
    bool enabled = true;
    // The hits still passed over before it stops a run: hit_target - 1 -
    // hits, at least 0. Filled in by breakpoints(); set_breakpoint(const
    // Breakpoint&) reads hit_target instead.
    int32_t ignore_count = 0;
};

// A word or a range of words first..last, watched for writes (and reads).
struct Watchpoint {
    int32_t address = 0;       // the first word, 0 to 017777
    bool on_read = false;      // also stop after an instruction read the word
    int32_t ignore_count = 0;  // as a breakpoint's
    int32_t last = -1;         // the last word; below `address`: `address` alone
    std::shared_ptr<const Condition> condition;
    int64_t hit_target = 1;
    int64_t hits = 0;
    bool enabled = true;
};

// A subroutine the program is in, read from memory: see call_stack().
struct Frame {
    int32_t entry = 0;           // the subroutine's entry word (where JMS stored the return)
    int32_t return_address = 0;  // where it returns to (the word after the JMS), 0..017777
    int32_t call_site = 0;       // the JMS's own address
};

// One executed instruction, as it left the machine.
struct HistoryEntry {
    int32_t address = 0;                       // where it was fetched
    int32_t word = 0;                          // the instruction word
    int32_t A = 0, carry = 0, upper_bank = 0;  // after it
};

enum class DebugStop : uint8_t {
    None,             // the run ended for another reason (HLT, RN/STP, step limit)
    Breakpoint,       // P reached a breakpoint
    Watchpoint,       // an instruction wrote (or read) a watched word
    Oldest,           // stepping back reached the oldest recorded instruction
    Stepped,          // a step (over, into, out) ended where it was meant to
    NotInSubroutine,  // step_out with an empty call stack: nothing ran
};

// Stepping back puts back the whole machine as it stood at that instant
// (debug/machine_snapshot.h): registers, flags, the lamp throttle's
// instruction_counter, memory, the keyboard, the display's text model and
// cursor, the cassette's name and mark and the program's place on its tape.
// What says what the machine is doing or how the operator set it up stays
// as it is now: running, run_in_progress, panel_mode, selected_register,
// break_address and the speed.
//
// Between a step back and the newest instant recorded, going forward
// (step(), run()) replays the recorded future: keys arrive at the same
// instructions, a tape read gives the same word, and nothing leaves the
// machine again (no character printed, no tape opened, written or closed
// on disk). Any other change made there (a word or register edited, a key
// typed, a panel press, a run or step started from the panel) drops the
// recorded future, and the machine goes on live from that instant; the tape
// in the file slot is then made what the program had of it at that instant
// (see docs/debugging.md: a tape being written keeps what the dropped future
// wrote in a file of its own).
//
// The debugger watches runs through the processor's hooks, whose observer()
// must return this debugger's observer(), and whose event pumps must go
// through pump_begins/pump_ends, or replay_pump while replaying(), as the
// machine's do.
class Debugger : private RunObserver, private InputJournal {
  public:
    Debugger(MachineState& state, Devices& devices, ProcessorHooks& hooks);
    ~Debugger() override;
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // Breakpoints and watchpoints; false for an address outside 0 to 017777.
    // Setting one again replaces it. An ignore count N is a hit target of
    // N + 1: used up by the hits of live runs and steps; stepping back, and
    // going forward over the recorded past again, neither use nor restore
    // it. A reverse run stops at the hits of enabled points whose conditions
    // hold, whatever their targets.
    bool set_breakpoint(int32_t address, int32_t ignore_count = 0);
    void clear_breakpoint(int32_t address);
    bool has_breakpoint(int32_t address) const;
    std::vector<Breakpoint> breakpoints() const;  // by address
    bool set_watchpoint(int32_t address, bool on_read = false, int32_t ignore_count = 0);
    void clear_watchpoint(int32_t address);  // the one that starts there
    std::vector<Watchpoint> watchpoints() const;
    // With a condition, a hit target and the enabled flag (hits as given,
    // normally 0); false for an address outside memory, a range that ends
    // before it begins or a hit target below 1.
    bool set_breakpoint(const Breakpoint& b);
    bool set_watchpoint(const Watchpoint& w);
    // False when there is none at that address (for a watchpoint: that
    // starts there).
    bool set_breakpoint_enabled(int32_t address, bool enabled);
    bool set_watchpoint_enabled(int32_t address, bool enabled);
    // Every point's hits back to 0.
    void reset_hits();

    // --- Subroutines ---

    // The JMS chain read from memory, innermost first (empty: not in a
    // subroutine). The current subroutine's entry is the nearest word X
    // below P, in P's bank, that holds a return address R (R - 1 a JMS
    // whose effective address, with upper_bank as it stands, is X) and that
    // a JMP I X at or after P, in the same bank, returns through. Where the
    // return lies behind P (a loop of the routine past its return), the
    // first JMP at or after P that jumps back to before P (wait loops and
    // jumps ahead passed over, no JMP I between) is followed, and the rule
    // applied from its target. The caller's frame is found the same way from
    // the JMS. At most 64 frames; the chain ends at an entry met before.
    std::vector<Frame> call_stack() const;
    // A JMS at P runs to its return (the run ends once a JMP I through the
    // entry word it wrote has executed: DebugStop::Stepped); anything else
    // is one step. Breakpoints and watchpoints stop it on the way, as does
    // HLT or RN/STP (DebugStop::None as run()).
    DebugStop step_over(uint64_t max_steps = UINT64_MAX);
    DebugStop step_into();  // one instruction (into a JMS's subroutine): Stepped
    // Runs until the current subroutine (call_stack()'s first frame) returns
    // through its entry word, a JMP I of it (other reads of the word, an ISZ
    // or an ADD I, run on); NotInSubroutine, running nothing, outside one.
    DebugStop step_out(uint64_t max_steps = UINT64_MAX);

    // --- The history ---

    // The memory the history may take (its snapshots and its log), in bytes;
    // 0 keeps none. Once it is full the oldest snapshots are dropped first.
    static constexpr size_t kDefaultHistoryMemory = size_t{256} << 20;
    void set_history_memory(size_t bytes);
    size_t history_memory() const { return budget_; }
    size_t history_memory_used() const;
    // How far back stepping may reach, at most, in instructions (no limit
    // but the memory unless set); 0 keeps no history. False beyond
    // kMaxHistory.
    static constexpr size_t kMaxHistory = 16'000'000;
    bool set_history_length(size_t length);
    size_t history_length() const { return length_; }
    bool history_on() const { return budget_ > 0 && length_ > 0; }
    // The instructions that can be stepped back over from here, and one of
    // them (0 the oldest), rebuilt by replay.
    size_t history_size() const;
    HistoryEntry history_entry(size_t i);
    // The last `count` instructions before now (as many as the history
    // reaches), oldest first, rebuilt by replay a stretch at a time and
    // handed to `sink`; returns how many. The machine is left as it was.
    uint64_t replay_history(uint64_t count, const std::function<void(const HistoryEntry&)>& sink);
    // The newest instant recorded, in instructions; instructions_executed()
    // is below it after a step back.
    uint64_t newest_recorded() const { return newest_; }

    // Whether a breakpoint, a watchpoint or a trace looks at each
    // instruction of a run. The history alone does not slow a run.
    bool active() const;

    // One instruction, as START's single step executes it (replayed, when
    // stepped back).
    void step();
    // Runs (running set to 1) until HLT, a breakpoint, a watchpoint, RN/STP
    // or `max_steps`; returns why it stopped. A run started at a breakpoint
    // passes it. Stepped back, it replays the recorded future up to the
    // newest instant and runs on live from there.
    DebugStop run(uint64_t max_steps = UINT64_MAX);
    // Back by one instruction, or by `count` (as far as the history
    // reaches: the number stepped back). False, 0, when there is nothing to
    // step back over.
    bool step_back();
    uint64_t step_back_by(uint64_t count);
    // Back to the previous breakpoint or watchpoint hit, or to the oldest
    // recorded instruction: the snapshots' stretches searched from the
    // newest back.
    DebugStop reverse_continue();

    // Why the last run or reverse run stopped, and where.
    DebugStop last_stop() const { return last_stop_; }
    uint64_t instructions_executed() const { return now_; }

    // --- Beside the above ---

    // The stop of a run: with P at a breakpoint, before the instruction
    // there; with a watched word, after the instruction that touched it.
    // A reverse run stops where a forward run would have. The break address
    // of the Break window stops a run as always (DebugStop::None).
    //
    // step_back, reverse_continue and the history do nothing during a run
    // (false, 0 and DebugStop::None). instructions_executed counts every
    // instruction while the history is on, something is active or counting
    // is set, else those of its own run() and step(); less those stepped
    // back.

    // The observer the machine's hooks return: this debugger while the
    // history is on or it is active(), else none.
    RunObserver* observer() { return history_on() || active() || counting_ ? this : nullptr; }

    // While on, every instruction of every run is counted, as with the
    // history on: the run loop then calls the debugger at the ends of its
    // stretches (where it pumps events), never once per instruction. The
    // Debugger window counts while it is open, so that its count moves
    // during a run with the history off too.
    void set_counting(bool on) { counting_ = on; }

    // Forgets the history, keeping its settings: the machine was initialised
    // afresh.
    void clear_history();

    // Called with every instruction once it has executed, in order, at the
    // end of the stretch it ran in (before any events): a trace. An empty
    // function ends it.
    void set_trace(std::function<void(const HistoryEntry&)> sink);

    // --- For the machine's hooks ---

    bool replaying() const override { return replaying_; }
    // An event pump, inside an instruction (the printer delay, a program
    // waiting for a key) or between two: what its handlers change of the
    // run settings is logged.
    void pump_begins(bool inside_instruction) {
        if (!recording_ || !in_command_) return;
        if (inside_instruction) ++pump_;
        before_pump_ = RunSettings::of(state_);
    }
    void pump_ends() {
        if (!recording_ || !in_command_) return;
        const RunSettings now = RunSettings::of(state_);
        if (now != before_pump_) log_settings(now);
    }
    // While replaying: the instructions that may run before the next logged
    // input, and the pump that hands over the inputs due (true when any).
    int64_t replay_pump_distance() const;
    bool replay_pump(bool inside_instruction);

  private:
    // RunObserver.
    void run_begins(bool single_step) override;
    ObservedStretch begin_stretch(int64_t length) override;
    bool end_stretch(int64_t done, const StretchHits& hits) override;
    void run_ended(RunStop stop) override;
    void step_ended() override;

    // InputJournal.
    void key_typed(int32_t code) override;
    void text_pasted(std::string_view text) override;
    void cassette_named(std::string_view field_text) override;
    void tape_read(bool got, int32_t value) override;
    void tape_tested(bool present) override;
    bool replay_tape_read(int32_t& value) override;
    bool replay_tape_test() override;

    // What a replay is for.
    enum class Purpose : uint8_t {
        Travel,    // to an instant
        Collect,   // the instructions it replays, for the history
        Scan,      // the breakpoint and watchpoint hits in it, the last kept
        Continue,  // forward to the first hit, as a run stops
    };

    void log_input(InputEntry entry);
    void log_settings(const RunSettings& now);
    void take_frame();
    void trim_to_budget();
    void forget_all();
    uint64_t reach_floor() const;
    void update_floor();
    // Before anything travels: a change made while stepped back drops the
    // recorded future; at the newest instant, a change since the last run is
    // kept in a snapshot of its own.
    void note_outside_changes();
    void go_live();
    void reconcile_tape();
    void replay_segment(size_t frame, uint64_t to, Purpose purpose);
    void travel(uint64_t to, bool forward = false);
    void collect(uint64_t from, uint64_t to, const std::function<void(const HistoryEntry&)>& sink);
    void emit_entries(uint64_t first, int64_t done);
    bool hits_stop(const StretchHits& hits, bool counting);
    DebugStop hit_kind(const StretchHits& hits) const;
    bool holds(const std::shared_ptr<const Condition>& condition) const;
    bool breakpoint_holds(int32_t address) const;
    bool watch_touched(const Watchpoint& w, const StretchHits& hits) const;
    DebugStop run_to_return(int32_t entry, uint64_t max_steps);
    StretchHits with_step_breakpoint(StretchHits hits) const;

    MachineState& state_;
    Devices& devices_;
    ProcessorHooks& hooks_;

    std::map<int32_t, Breakpoint> breakpoints_;
    std::map<int32_t, Watchpoint> watchpoints_;
    AddressSet breakpoint_set_, watched_writes_, watched_reads_;
    std::vector<int32_t> breakpoint_list_;  // the enabled breakpoints, for the run loop's traps
    void list_breakpoints();
    bool reads_watched_ = false;  // a word is watched on reads
    bool any_watched_ = false;    // a word is watched at all
    bool counting_ = false;       // set_counting
    void list_watched();
    // The entry word a step over or out waits for a JMP I through, read-
    // watched beside the watchpoints (and not one of them); -1 when none.
    int32_t step_watch_ = -1;

    size_t budget_ = kDefaultHistoryMemory;
    size_t length_ = std::numeric_limits<size_t>::max();
    Keyframes frames_;
    InputLog log_;
    uint64_t now_ = 0;         // instructions done: the instant the machine stands at
    uint64_t newest_ = 0;      // the newest instant recorded
    uint64_t floor_ = 0;       // nothing before this instant is stepped back to
    uint64_t next_frame_ = 0;  // where the next snapshot of a run may be due
    uint64_t last_frame_at_ = 0;
    std::chrono::steady_clock::time_point last_frame_time_;
    bool recording_ = false;   // the command in progress is recorded
    bool in_command_ = false;  // a run or a single step is in progress
    bool single_ = false;      // that command is a single step
    bool need_frame_ = true;   // the next stretch begins with a snapshot
    uint32_t pump_ = 0;        // 0 between instructions, 1 + pumps so far inside one
    RunSettings before_pump_;
    MachineSnapshot end_;        // the machine as the last recorded command left it
    MachineSnapshot arrived_;    // the machine as the last step back left it
    bool stepped_back_ = false;  // arrived_ holds where the machine stands in the past

    // The replay in progress.
    bool replaying_ = false;
    bool replay_single_ = false;  // the replay goes over a single step
    Purpose purpose_ = Purpose::Travel;
    size_t cursor_ = 0;          // the next log entry it hands over
    uint64_t collect_from_ = 0;  // Collect: the first instruction handed on
    std::function<void(const HistoryEntry&)> collect_sink_;
    uint64_t scan_from_ = 0;  // Scan, Continue: hits at or after this instant count
    uint64_t hit_at_ = 0;     // the last (Scan) or first (Continue) hit
    DebugStop hit_ = DebugStop::None;
    bool hit_found_ = false;

    std::vector<StepRecord> records_;  // the records of one stretch, for a trace or the history
    std::function<void(const HistoryEntry&)> trace_;
    std::vector<HistoryEntry> listed_;  // history_entry's entries, from listed_from_
    uint64_t listed_from_ = 0;
    uint64_t listed_epoch_ = 1;  // matches epoch_ while listed_ holds the history as it is
    uint64_t epoch_ = 0;
    uint64_t observed_ = 0;  // instructions the observer saw in the current run()

    DebugStop last_stop_ = DebugStop::None;
    DebugStop pending_stop_ = DebugStop::None;  // what the hits of the run stopped for
};

}  // namespace h112
