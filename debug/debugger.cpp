#include "debug/debugger.h"

#include <algorithm>
#include <utility>

#include "cpu/instructions.h"
#include "cpu/run_control.h"

namespace h112 {

namespace {

bool in_memory(int32_t address) {
    return address >= 0 && address <= kAddressMask;
}

}  // namespace

Debugger::Debugger(MachineState& state, Devices& devices, ProcessorHooks& hooks)
    : state_(state), devices_(devices), hooks_(hooks) {}

// --- Breakpoints and watchpoints -------------------------------------------------------

bool Debugger::set_breakpoint(int32_t address, int32_t ignore_count) {
    if (!in_memory(address)) return false;
    breakpoints_[address] = {address, std::max(ignore_count, 0)};
    breakpoint_set_.put(address, true);
    return true;
}

void Debugger::clear_breakpoint(int32_t address) {
    if (breakpoints_.erase(address) > 0) breakpoint_set_.put(address, false);
}

bool Debugger::has_breakpoint(int32_t address) const {
    return breakpoints_.contains(address);
}

std::vector<Breakpoint> Debugger::breakpoints() const {
    std::vector<Breakpoint> all;
    for (const auto& [address, b] : breakpoints_) all.push_back(b);
    return all;
}

bool Debugger::set_watchpoint(int32_t address, bool on_read, int32_t ignore_count) {
    if (!in_memory(address)) return false;
    watchpoints_[address] = {address, on_read, std::max(ignore_count, 0)};
    watched_writes_.put(address, true);
    watched_reads_.put(address, on_read);
    return true;
}

void Debugger::clear_watchpoint(int32_t address) {
    if (watchpoints_.erase(address) == 0) return;
    watched_writes_.put(address, false);
    watched_reads_.put(address, false);
}

std::vector<Watchpoint> Debugger::watchpoints() const {
    std::vector<Watchpoint> all;
    for (const auto& [address, w] : watchpoints_) all.push_back(w);
    return all;
}

// --- The history ------------------------------------------------------------------------

bool Debugger::set_history_length(size_t length) {
    if (length > kMaxHistory) return false;
    const bool was_off = history_.length() == 0;
    history_.set_length(length);
    if (length == 0 || was_off) {
        forget_records();
    } else {
        trim();
    }
    return true;
}

size_t Debugger::history_length() const {
    return history_.length();
}

size_t Debugger::history_size() const {
    return history_.size();
}

HistoryEntry Debugger::history_entry(size_t i) const {
    return entry_at(executed_ - history_.size() + i);
}

void Debugger::clear_history() {
    history_.clear();
    forget_records();
}

void Debugger::set_trace(std::function<void(const HistoryEntry&)> sink) {
    trace_ = std::move(sink);
}

bool Debugger::active() const {
    return !breakpoints_.empty() || !watchpoints_.empty() || history_.length() > 0;
}

Debugger::After Debugger::registers_now() const {
    return {state_.W, state_.A, state_.carry, state_.upper_bank};
}

// Nothing recorded, and the devices as they are now the starting point.
void Debugger::forget_records() {
    device_log_.reset(devices_);
    after_notes_.clear();
    after_ = registers_now();
}

void Debugger::trim() {
    const uint64_t oldest = executed_ - history_.size();
    device_log_.forget_up_to(oldest);
    while (!after_notes_.empty() && after_notes_.front().first < oldest) after_notes_.pop_front();
}

void Debugger::look_outside() {
    if (history_.length() == 0) return;
    if (history_.size() > 0 && registers_now() != after_ &&
        (after_notes_.empty() || after_notes_.back().first != executed_ - 1)) {
        after_notes_.emplace_back(executed_ - 1, after_);
    }
    device_log_.look(devices_, executed_);
    trim();
}

// The instruction numbered `seq`, recorded, with the registers after it:
// those the next record found, unless events changed them in between.
HistoryEntry Debugger::entry_at(uint64_t seq) const {
    const size_t age = static_cast<size_t>(executed_ - 1 - seq);
    const StepRecord& r = history_.newest(age);
    After after = after_;
    const auto note = std::lower_bound(after_notes_.begin(), after_notes_.end(), seq,
                                       [](const auto& n, uint64_t s) { return n.first < s; });
    if (note != after_notes_.end() && note->first == seq) {
        after = note->second;
    } else if (age > 0) {
        const StepRecord& next = history_.newest(age - 1);
        after = {next.W, next.A, next.carry, next.upper_bank};
    }
    return {r.P, after.W, after.A, after.carry, after.upper_bank};
}

// --- Observing runs ---------------------------------------------------------------------

ObservedStretch Debugger::begin_stretch(int64_t length) {
    look_outside();
    ObservedStretch view;
    view.room = length;
    view.breakpoints = &breakpoint_set_;
    if (!watchpoints_.empty()) {
        view.watched_writes = &watched_writes_;
        view.watched_reads = &watched_reads_;
    }
    if (history_.length() > 0) view.records = history_.reserve(length, view.room);
    return view;
}

bool Debugger::watch_stops(int32_t address, bool written) {
    const auto w = watchpoints_.find(address);
    if (w == watchpoints_.end() || (!written && !w->second.on_read)) return false;
    if (w->second.ignore_count > 0) {
        --w->second.ignore_count;
        return false;
    }
    return true;
}

bool Debugger::end_stretch(int64_t done, const StretchHits& hits) {
    const uint64_t first = executed_;
    executed_ += static_cast<uint64_t>(done);
    observed_ += static_cast<uint64_t>(done);
    bool recorded = false;
    if (history_.length() > 0) {
        recorded = history_.commit(done);
        // The ring was changed by an event inside the stretch, which
        // therefore cannot be stepped back over: the history starts here.
        if (!recorded) clear_history();
    }
    after_ = registers_now();
    if (recorded && trace_) {
        for (uint64_t seq = first; seq < executed_; ++seq) trace_(entry_at(seq));
    }

    if (!hits.any()) return false;
    bool at_breakpoint = false;
    if (hits.breakpoint) {
        const auto b = breakpoints_.find(state_.P);
        if (b != breakpoints_.end()) {
            if (b->second.ignore_count > 0) {
                --b->second.ignore_count;
            } else {
                at_breakpoint = true;
            }
        }
    }
    // An ISZ reads and writes one word: a hit of its watchpoint, once.
    bool watched = hits.written >= 0 && watch_stops(hits.written, true);
    if (hits.read_pointer >= 0 && hits.read_pointer != hits.written)
        watched = watch_stops(hits.read_pointer, false) || watched;
    if (hits.read_operand >= 0 && hits.read_operand != hits.written &&
        hits.read_operand != hits.read_pointer)
        watched = watch_stops(hits.read_operand, false) || watched;
    if (at_breakpoint) {
        pending_stop_ = DebugStop::Breakpoint;
    } else if (watched) {
        pending_stop_ = DebugStop::Watchpoint;
    }
    return at_breakpoint || watched;
}

void Debugger::run_ended(RunStop stop) {
    last_stop_ = stop == RunStop::Observer ? pending_stop_ : DebugStop::None;
}

// --- Running and stepping -------------------------------------------------------------------

void Debugger::step() {
    const bool observed = observer() != nullptr;
    single_step(state_, hooks_);
    if (!observed) ++executed_;
}

DebugStop Debugger::run(uint64_t max_steps) {
    if (state_.run_in_progress == 1) return DebugStop::None;
    state_.running = 1;
    pending_stop_ = DebugStop::None;
    last_stop_ = DebugStop::None;
    observed_ = 0;
    const RunResult result = run_loop(state_, hooks_, max_steps);
    // What ran while nothing was active went by unobserved.
    executed_ += result.steps - std::min(result.steps, observed_);
    if (result.stop != RunStop::Observer) last_stop_ = DebugStop::None;
    return last_stop_;
}

void Debugger::undo_newest() {
    const StepRecord r = history_.pop();
    --executed_;
    state_.A = r.A;
    state_.W = r.W;
    state_.P = r.P;
    state_.carry = r.carry;
    state_.upper_bank = r.upper_bank;
    state_.instruction_counter = r.instruction_counter;
    if (r.written != kNothingWritten) state_.main_memory[r.written] = r.old_word;
    device_log_.undo_after(devices_, executed_);
    while (!after_notes_.empty() && after_notes_.back().first >= executed_) after_notes_.pop_back();
    after_ = registers_now();
}

bool Debugger::step_back() {
    if (state_.run_in_progress == 1 || history_.size() == 0) return false;
    look_outside();
    undo_newest();
    return true;
}

// Whether the newest recorded instruction wrote a watched word, or read one
// watched for reads: found again from its record, on memory as it was
// before it (the word it wrote put back for the look).
bool Debugger::newest_touched_watched_word(bool reads_watched) {
    const StepRecord& r = history_.newest();
    if (r.written != kNothingWritten && watched_writes_.contains(r.written)) return true;
    if (!reads_watched) return false;
    Memory& memory = state_.main_memory;
    int32_t after = 0;
    if (r.written != kNothingWritten) after = std::exchange(memory[r.written], r.old_word);
    Registers at{r.A, r.P, r.W, r.carry, r.upper_bank, 1};
    fetch(at, memory);
    const bool read = watched_reads_.contains(pointer_read(at, memory)) ||
                      watched_reads_.contains(operand_read(at, memory));
    if (r.written != kNothingWritten) memory[r.written] = after;
    return read;
}

DebugStop Debugger::reverse_continue() {
    if (state_.run_in_progress == 1) return DebugStop::None;
    look_outside();
    const bool reads_watched = std::any_of(watchpoints_.begin(), watchpoints_.end(),
                                           [](const auto& w) { return w.second.on_read; });
    last_stop_ = DebugStop::Oldest;
    while (history_.size() > 0) {
        undo_newest();
        if (breakpoint_set_.contains(state_.P)) {
            last_stop_ = DebugStop::Breakpoint;
            break;
        }
        if (history_.size() > 0 && !watchpoints_.empty() &&
            newest_touched_watched_word(reads_watched)) {
            last_stop_ = DebugStop::Watchpoint;
            break;
        }
    }
    return last_stop_;
}

DebugStop Debugger::last_stop() const {
    return last_stop_;
}

uint64_t Debugger::instructions_executed() const {
    return executed_;
}

}  // namespace h112
