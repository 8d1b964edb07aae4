#include "debug/debugger.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "cpu/instructions.h"
#include "cpu/run_control.h"
#include "devices/cassette.h"
#include "devices/keyboard.h"
#include "devices/paste.h"
#include "platform/platform.h"

namespace h112 {

namespace {

bool in_memory(int32_t address) {
    return address >= 0 && address <= kAddressMask;
}

// A snapshot once a run has gone this many instructions and this long since
// the last: a replay to any instant runs no longer than a few milliseconds
// of running, and ten minutes of it take some 150,000 snapshots.
constexpr uint64_t kSnapshotEvery = uint64_t{1} << 20;
constexpr auto kSnapshotTime = std::chrono::milliseconds(4);

// The records of one stretch of a trace or a rebuilt history.
constexpr size_t kStretchRecords = size_t{1} << 16;

// Where the display draws while the history is replayed: no window at all,
// so that the DisplayWindow keeps what it shows.
constexpr WindowId kNowhere = kNoWindow;

// Whether two snapshots differ in more than the run settings, which stepping
// back leaves as they are: a change to those is no change of the past.
bool same_past(const MachineSnapshot& arrived, MachineSnapshot here) {
    RunSettings::of(arrived.state).put(here.state);
    here.state.run_in_progress = arrived.state.run_in_progress;
    return arrived == here;
}

bool is_event(InputKind kind) {
    return kind != InputKind::TapeRead && kind != InputKind::TapeTest;
}

}  // namespace

Debugger::Debugger(MachineState& state, Devices& devices, ProcessorHooks& hooks)
    : state_(state), devices_(devices), hooks_(hooks) {
    devices_.journal = this;
}

Debugger::~Debugger() {
    if (devices_.journal == this) devices_.journal = nullptr;
}

// --- Breakpoints and watchpoints -------------------------------------------------------

bool Debugger::set_breakpoint(int32_t address, int32_t ignore_count) {
    Breakpoint b;
    b.address = address;
    b.hit_target = int64_t{std::max(ignore_count, 0)} + 1;
    return set_breakpoint(b);
}

bool Debugger::set_breakpoint(const Breakpoint& b) {
    if (!in_memory(b.address) || b.hit_target < 1) return false;
    Breakpoint& kept = breakpoints_[b.address] = b;
    kept.hits = std::max<int64_t>(kept.hits, 0);
    list_breakpoints();
    return true;
}

bool Debugger::set_breakpoint_enabled(int32_t address, bool enabled) {
    const auto b = breakpoints_.find(address);
    if (b == breakpoints_.end()) return false;
    b->second.enabled = enabled;
    list_breakpoints();
    return true;
}

// The run loop's traps: the enabled breakpoints alone, so that a disabled
// one costs a run nothing.
void Debugger::list_breakpoints() {
    breakpoint_list_.clear();
    breakpoint_set_ = AddressSet{};
    for (const auto& [address, b] : breakpoints_) {
        if (!b.enabled) continue;
        breakpoint_list_.push_back(address);
        breakpoint_set_.put(address, true);
    }
}

void Debugger::clear_breakpoint(int32_t address) {
    if (breakpoints_.erase(address) == 0) return;
    list_breakpoints();
}

bool Debugger::has_breakpoint(int32_t address) const {
    return breakpoints_.contains(address);
}

namespace {

// The hits a point still passes over before it stops a run.
int32_t ignore_count_of(int64_t hit_target, int64_t hits) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(hit_target - 1 - hits, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::vector<Breakpoint> Debugger::breakpoints() const {
    std::vector<Breakpoint> all;
    for (const auto& [address, b] : breakpoints_) {
        all.push_back(b);
        all.back().ignore_count = ignore_count_of(b.hit_target, b.hits);
    }
    return all;
}

bool Debugger::set_watchpoint(int32_t address, bool on_read, int32_t ignore_count) {
    Watchpoint w;
    w.address = address;
    w.on_read = on_read;
    w.hit_target = int64_t{std::max(ignore_count, 0)} + 1;
    return set_watchpoint(w);
}

bool Debugger::set_watchpoint(const Watchpoint& w) {
    const int32_t last = w.last < w.address ? w.address : w.last;
    if (!in_memory(w.address) || !in_memory(last) || w.hit_target < 1) return false;
    Watchpoint& kept = watchpoints_[w.address] = w;
    kept.last = last;
    kept.hits = std::max<int64_t>(kept.hits, 0);
    list_watched();
    return true;
}

bool Debugger::set_watchpoint_enabled(int32_t address, bool enabled) {
    const auto w = watchpoints_.find(address);
    if (w == watchpoints_.end()) return false;
    w->second.enabled = enabled;
    list_watched();
    return true;
}

void Debugger::clear_watchpoint(int32_t address) {
    if (watchpoints_.erase(address) == 0) return;
    list_watched();
}

// The words the run loop tests: every word of each enabled watchpoint's
// range, and the entry word a step over or out waits on.
void Debugger::list_watched() {
    watched_writes_ = AddressSet{};
    watched_reads_ = AddressSet{};
    reads_watched_ = false;
    any_watched_ = false;
    for (const auto& [address, w] : watchpoints_) {
        if (!w.enabled) continue;
        any_watched_ = true;
        reads_watched_ = reads_watched_ || w.on_read;
        for (int32_t a = w.address; a <= w.last; ++a) {
            watched_writes_.put(a, true);
            if (w.on_read) watched_reads_.put(a, true);
        }
    }
    if (step_watch_ >= 0) {
        watched_reads_.put(step_watch_, true);
        reads_watched_ = true;
        any_watched_ = true;
    }
}

std::vector<Watchpoint> Debugger::watchpoints() const {
    std::vector<Watchpoint> all;
    for (const auto& [address, w] : watchpoints_) {
        all.push_back(w);
        all.back().ignore_count = ignore_count_of(w.hit_target, w.hits);
    }
    return all;
}

void Debugger::reset_hits() {
    for (auto& [address, b] : breakpoints_) b.hits = 0;
    for (auto& [address, w] : watchpoints_) w.hits = 0;
}

bool Debugger::active() const {
    return !breakpoint_list_.empty() || any_watched_ || static_cast<bool>(trace_);
}

void Debugger::set_trace(std::function<void(const HistoryEntry&)> sink) {
    trace_ = std::move(sink);
}

// --- The history's settings and reach ---------------------------------------------------

void Debugger::set_history_memory(size_t bytes) {
    if (state_.run_in_progress == 1 && bytes == budget_) return;
    const bool was_on = history_on();
    budget_ = bytes;
    if (!history_on()) {
        forget_all();
    } else if (was_on) {
        trim_to_budget();
    }
}

size_t Debugger::history_memory_used() const {
    return frames_.bytes() + log_.bytes();
}

bool Debugger::set_history_length(size_t length) {
    if (length > kMaxHistory) return false;
    const bool was_on = history_on();
    length_ = length;
    if (!history_on()) {
        forget_all();
    } else if (!was_on) {
        floor_ = now_;
    }
    update_floor();
    return true;
}

void Debugger::forget_all() {
    // Stepped back, the machine goes on live from where it stands, its tape
    // made what the program had of it there.
    if (stepped_back_ && now_ < newest_ && !frames_.empty()) go_live();
    frames_.clear();
    log_.clear();
    floor_ = now_;
    newest_ = now_;
    need_frame_ = true;
    recording_ = false;
    stepped_back_ = false;
    ++epoch_;
}

void Debugger::clear_history() {
    forget_all();
}

uint64_t Debugger::reach_floor() const {
    if (frames_.empty()) return now_;
    return std::min(now_, std::max(floor_, frames_.at(0)));
}

void Debugger::update_floor() {
    if (length_ != std::numeric_limits<size_t>::max() && now_ > length_)
        floor_ = std::max<uint64_t>(floor_, now_ - length_);
}

size_t Debugger::history_size() const {
    return static_cast<size_t>(now_ - reach_floor());
}

void Debugger::trim_to_budget() {
    while (history_memory_used() > budget_ && frames_.drop_oldest_group()) {
    }
    if (frames_.empty()) return;
    log_.drop_up_to({frames_.at(0), 0});
    floor_ = std::max<uint64_t>(floor_, frames_.at(0));
}

void Debugger::take_frame() {
    frames_.add(now_, single_, take_snapshot(state_, devices_));
    need_frame_ = false;
    last_frame_at_ = now_;
    next_frame_ = now_ + kSnapshotEvery;
    last_frame_time_ = std::chrono::steady_clock::now();
    trim_to_budget();
}

// --- Recording --------------------------------------------------------------------------

void Debugger::log_input(InputEntry entry) {
    if (!recording_ || !in_command_ || replaying_) return;
    entry.when = {now_, pump_};
    log_.add(std::move(entry));
}

void Debugger::key_typed(int32_t code) {
    log_input({{}, InputKind::Key, false, code, {}, {}});
}

void Debugger::text_pasted(std::string_view text) {
    log_input({{}, InputKind::Paste, false, 0, {}, std::string(text)});
}

void Debugger::cassette_named(std::string_view field_text) {
    log_input({{}, InputKind::CassetteName, false, 0, {}, std::string(field_text)});
}

void Debugger::tape_read(bool got, int32_t value) {
    log_input({{}, InputKind::TapeRead, got, value, {}, {}});
}

void Debugger::tape_tested(bool present) {
    log_input({{}, InputKind::TapeTest, present, 0, {}, {}});
}

void Debugger::log_settings(const RunSettings& now) {
    log_input({{}, InputKind::Settings, false, 0, now, {}});
}

void Debugger::run_begins(bool single_step) {
    if (replaying_) return;
    in_command_ = true;
    single_ = single_step;
    pump_ = 0;
    recording_ = history_on();
    if (!recording_) return;
    // A run or a step started while stepped back, other than the
    // debugger's own replays: the machine goes on live from here.
    if (now_ < newest_) go_live();
    stepped_back_ = false;
    need_frame_ = true;
}

ObservedStretch Debugger::begin_stretch(int64_t length) {
    pump_ = 1;
    ObservedStretch view;
    view.room = length;
    const bool scanning = replaying_ && purpose_ != Purpose::Travel && purpose_ != Purpose::Collect;
    if ((!replaying_ || scanning) && !breakpoint_list_.empty()) {
        view.breakpoints = &breakpoint_set_;
        view.breakpoint_list = breakpoint_list_.data();
        view.breakpoint_count = static_cast<int32_t>(breakpoint_list_.size());
    }
    if ((!replaying_ || scanning) && any_watched_) {
        view.watched_writes = &watched_writes_;
        view.watched_reads = &watched_reads_;
        view.reads_watched = reads_watched_;
    }
    const bool collecting = replaying_ && purpose_ == Purpose::Collect;
    if (collecting || (!replaying_ && trace_)) {
        records_.resize(kStretchRecords);
        view.records = records_.data();
        view.room = std::min<int64_t>(view.room, static_cast<int64_t>(kStretchRecords));
    }
    if (!replaying_ && recording_) {
        if (need_frame_) {
            take_frame();
        } else if (now_ >= next_frame_) {
            // The clock is read once in a million instructions, and then at
            // twice the distance each time, so that a fast loop reads it a
            // few times a snapshot.
            if (std::chrono::steady_clock::now() - last_frame_time_ >= kSnapshotTime) {
                take_frame();
            } else {
                next_frame_ = now_ + std::max(kSnapshotEvery, now_ - last_frame_at_);
            }
        }
    }
    view.room = std::max<int64_t>(view.room, 1);
    return view;
}

// The history's entries of the stretch just recorded: each instruction with
// the registers the next one found, the last with the registers now.
void Debugger::emit_entries(uint64_t first, int64_t done) {
    const auto& sink = replaying_ ? collect_sink_ : trace_;
    for (int64_t j = 0; j < done; ++j) {
        const uint64_t seq = first + static_cast<uint64_t>(j);
        if (replaying_ && seq < collect_from_) continue;
        const StepRecord& r = records_[static_cast<size_t>(j)];
        HistoryEntry e{r.P, state_.W, state_.A, state_.carry, state_.upper_bank};
        if (j + 1 < done) {
            const StepRecord& next = records_[static_cast<size_t>(j + 1)];
            e = {r.P, next.W, next.A, next.carry, next.upper_bank};
        }
        sink(e);
    }
}

bool Debugger::holds(const std::shared_ptr<const Condition>& condition) const {
    return condition == nullptr || condition->holds(state_);
}

// Whether P stands at an enabled breakpoint whose condition holds.
bool Debugger::breakpoint_holds(int32_t address) const {
    const auto b = breakpoints_.find(address);
    return b != breakpoints_.end() && b->second.enabled && holds(b->second.condition);
}

// Whether the instruction whose hits these are touched a word of the
// watchpoint as it watches it: one hit however many of its words it touched
// (an ISZ reads and writes one word: once).
bool Debugger::watch_touched(const Watchpoint& w, const StretchHits& hits) const {
    const auto in = [&w](int32_t a) { return a >= w.address && a <= w.last; };
    return in(hits.written) || (w.on_read && (in(hits.read_pointer) || in(hits.read_operand)));
}

// Whether the hits of a forward run stop it. A hit of an enabled point whose
// condition holds (evaluated here, where the run stopped: before the
// instruction at a breakpoint, after the one that touched a watched word)
// counts when `counting` (a live run or step); the point stops the run from
// its hit_target-th hit on. Going over the recorded past again counts
// nothing, and stops where the hit would reach the target.
bool Debugger::hits_stop(const StretchHits& hits, bool counting) {
    if (!hits.any()) return false;
    const auto reached = [counting](int64_t& so_far, int64_t target) {
        if (!counting) return so_far + 1 >= target;
        if (so_far < std::numeric_limits<int64_t>::max()) ++so_far;
        return so_far >= target;
    };
    bool at_breakpoint = false;
    if (hits.breakpoint && breakpoint_holds(state_.P)) {
        Breakpoint& b = breakpoints_.find(state_.P)->second;
        at_breakpoint = reached(b.hits, b.hit_target);
    }
    bool watched = false;
    if (hits.written >= 0 || hits.read_pointer >= 0 || hits.read_operand >= 0) {
        for (auto& [address, w] : watchpoints_) {
            if (!w.enabled || !watch_touched(w, hits) || !holds(w.condition)) continue;
            if (reached(w.hits, w.hit_target)) watched = true;
        }
    }
    // A step over or out ends once the JMP I through its entry word has run
    // (other reads of the word, ISZ or ADD I, run on).
    const bool returned = step_watch_ >= 0 && hits.read_pointer == step_watch_ &&
                          (state_.W & (kIndirectBit | kOpcodeField)) == (kIndirectBit | kJMP);
    if (returned) {
        pending_stop_ = DebugStop::Stepped;
    } else if (at_breakpoint) {
        pending_stop_ = DebugStop::Breakpoint;
    } else if (watched) {
        pending_stop_ = DebugStop::Watchpoint;
    }
    return returned || at_breakpoint || watched;
}

// The stop a reverse run looks for in the hits: enabled points whose
// conditions hold, hit targets apart.
DebugStop Debugger::hit_kind(const StretchHits& hits) const {
    if (hits.breakpoint && breakpoint_holds(state_.P)) return DebugStop::Breakpoint;
    for (const auto& [address, w] : watchpoints_) {
        if (w.enabled && watch_touched(w, hits) && holds(w.condition)) return DebugStop::Watchpoint;
    }
    return DebugStop::None;
}

// A single step, not running, does not look for a breakpoint where it
// ends: the hits with the one there.
StretchHits Debugger::with_step_breakpoint(StretchHits hits) const {
    hits.breakpoint = breakpoint_set_.contains(state_.P);
    return hits;
}

bool Debugger::end_stretch(int64_t done, const StretchHits& hits) {
    const uint64_t first = now_;
    now_ += static_cast<uint64_t>(done);
    pump_ = 0;
    if (replaying_) {
        const StretchHits seen = replay_single_ ? with_step_breakpoint(hits) : hits;
        if (purpose_ == Purpose::Collect) emit_entries(first, done);
        if (purpose_ == Purpose::Scan && now_ >= scan_from_) {
            if (const DebugStop kind = hit_kind(seen); kind != DebugStop::None) {
                hit_found_ = true;
                hit_at_ = now_;
                hit_ = kind;
            }
        }
        if (purpose_ == Purpose::Continue && now_ > scan_from_ && hits_stop(seen, false)) {
            hit_found_ = true;
            hit_at_ = now_;
            hit_ = pending_stop_;
            return true;
        }
        return false;
    }
    observed_ += static_cast<uint64_t>(done);
    if (recording_) {
        newest_ = now_;
        update_floor();
        ++epoch_;
    }
    if (trace_ && !records_.empty()) emit_entries(first, done);
    if (single_) {
        // A single step's hits count, and stop nothing.
        const DebugStop run_stop = pending_stop_;
        hits_stop(with_step_breakpoint(hits), true);
        pending_stop_ = run_stop;
        return false;
    }
    return hits_stop(hits, true);
}

void Debugger::run_ended(RunStop stop) {
    if (replaying_) return;
    last_stop_ = stop == RunStop::Observer ? pending_stop_ : DebugStop::None;
    in_command_ = false;
    if (recording_) end_ = take_snapshot(state_, devices_);
}

void Debugger::step_ended() {
    if (replaying_) return;
    in_command_ = false;
    if (recording_) end_ = take_snapshot(state_, devices_);
}

// --- Replaying ----------------------------------------------------------------------------

int64_t Debugger::replay_pump_distance() const {
    if (cursor_ >= log_.size()) return INT64_MAX;
    const uint64_t at = log_[cursor_].when.at;
    return at > now_ ? static_cast<int64_t>(std::min<uint64_t>(at - now_, INT64_MAX)) : 1;
}

bool Debugger::replay_pump(bool inside_instruction) {
    if (inside_instruction) ++pump_;
    const Instant here{now_, inside_instruction ? pump_ : 0};
    bool any = false;
    while (cursor_ < log_.size() && log_[cursor_].when <= here && is_event(log_[cursor_].kind)) {
        const InputEntry& e = log_[cursor_++];
        any = true;
        switch (e.kind) {
            case InputKind::Key: keyboard_input(devices_, e.value); break;
            case InputKind::Paste: begin_paste(devices_, e.text); break;
            case InputKind::CassetteName: take_cassette_name(devices_, e.text); break;
            case InputKind::Settings: e.settings.put(state_); break;
            case InputKind::TapeRead:
            case InputKind::TapeTest: break;
        }
    }
    return any;
}

bool Debugger::replay_tape_read(int32_t& value) {
    if (cursor_ >= log_.size() || log_[cursor_].kind != InputKind::TapeRead) return false;
    const InputEntry& e = log_[cursor_++];
    value = e.value;
    return e.got;
}

bool Debugger::replay_tape_test() {
    if (cursor_ >= log_.size() || log_[cursor_].kind != InputKind::TapeTest) return false;
    return log_[cursor_++].got;
}

// Restores snapshot `frame` and replays forward from it to instant `to`,
// which lies no further than where the command it was taken in ended.
void Debugger::replay_segment(size_t frame, uint64_t to, Purpose purpose) {
    restore_snapshot(frames_.rebuild(frame), state_, devices_);
    now_ = frames_.at(frame);
    cursor_ = log_.first_after({now_, 0});
    const bool single = frames_.in_step(frame);
    replay_single_ = single;
    const TextSurface paper = devices_.paper;
    devices_.paper = TextSurface(devices_.platform, kNowhere);
    replaying_ = true;
    purpose_ = purpose;
    if (purpose == Purpose::Scan && now_ >= scan_from_ && breakpoint_set_.contains(state_.P) &&
        breakpoint_holds(state_.P)) {
        hit_found_ = true;
        hit_at_ = now_;
        hit_ = DebugStop::Breakpoint;
    }
    // A run stops by itself only where the recorded one stopped, or at a
    // hit a forward replay looks for.
    while (now_ < to) {
        const uint64_t was = now_;
        if (single) {
            single_step(state_, hooks_);
        } else {
            const RunResult r = run_loop(state_, hooks_, to - now_);
            if (r.stop == RunStop::Observer) break;
            if (purpose == Purpose::Continue && r.stop != RunStop::StepLimit && now_ > scan_from_) {
                // The recorded run stopped here (HLT, the break address,
                // RN/STP): so does the run going over it again.
                hit_found_ = true;
                hit_at_ = now_;
                hit_ = DebugStop::None;
                break;
            }
        }
        if (now_ == was || single) break;
    }
    replaying_ = false;
    replay_single_ = false;
    devices_.paper = paper;
}

// Puts the machine at instant `to`, keeping the settings it has now; going
// forward, a HLT on the way ends the run as it does live.
void Debugger::travel(uint64_t to, bool forward) {
    const RunSettings settings = RunSettings::of(state_);
    const size_t frame = frames_.newest_at_or_before(to);
    replay_segment(frame, to, Purpose::Travel);
    const int32_t running = state_.running;
    settings.put(state_);
    if (forward && running == 0) state_.running = 0;
    state_.run_in_progress = 0;
    arrived_ = take_snapshot(state_, devices_);
    stepped_back_ = now_ < newest_;
    ++epoch_;
}

void Debugger::note_outside_changes() {
    if (!history_on() || frames_.empty()) return;
    const MachineSnapshot here = take_snapshot(state_, devices_);
    if (stepped_back_ && now_ < newest_) {
        if (same_past(arrived_, here)) return;
        // The change makes a new present here: kept in a snapshot, so that
        // stepping back and forward again finds it as at the newest instant.
        go_live();
        frames_.add(now_, false, here);
        trim_to_budget();
        return;
    }
    if (now_ == newest_ && !(here == end_)) {
        // Changed since the last run (an edit, a deposit, a key typed): kept,
        // so that stepping forward to here again finds it.
        frames_.add(now_, false, here);
        end_ = here;
        trim_to_budget();
    }
}

void Debugger::go_live() {
    newest_ = now_;
    frames_.drop_after(now_);
    log_.drop_after({now_, 0});
    reconcile_tape();
    stepped_back_ = false;
    need_frame_ = true;
    end_ = take_snapshot(state_, devices_);
    ++epoch_;
}

// The file slot made what the program had of its tape at this instant: a
// tape being read is opened again and read up to the same word; a tape being
// written is written again with the words it had, and what the dropped
// future wrote beyond them is kept in a file of its own,
// "<cassette>.future.112" (or .future2.112 and so on, never over a file).
void Debugger::reconcile_tape() {
    WordFile& file = devices_.word_file;
    const CassetteUnit past = devices_.cassette;
    const bool open = past.tape_mode != kTapeClosed;
    const bool writing = past.tape_mode == kTapeWriting;
    if (file.is_open() == open &&
        (!open ||
         (file.name() == past.tape_file && file.words() == static_cast<uint64_t>(past.tape_words) &&
          (file.mode() == FileMode::Read) == !writing)))
        return;
    file.close();
    if (past.tape_mode == kTapeReading && file.open(past.tape_file, FileMode::Read)) {
        int32_t word = 0;
        for (int64_t i = 0; i < past.tape_words && file.read_word(word); ++i) {
        }
    } else if (writing) {
        std::vector<int32_t> words;
        if (file.open(past.tape_file, FileMode::Read)) {
            int32_t word = 0;
            while (file.read_word(word)) words.push_back(word);
            file.close();
        }
        const auto kept = static_cast<size_t>(past.tape_words);
        if (words.size() > kept) {
            std::string stem = past.tape_file;
            if (stem.ends_with(".112")) stem.resize(stem.size() - 4);
            std::string name = stem + ".future.112";
            for (int32_t n = 2; file.open(name, FileMode::Read); ++n) {
                file.close();
                name = stem + ".future" + std::to_string(n) + ".112";
            }
            if (file.open(name, FileMode::Write)) {
                for (const int32_t w : words) file.write_word(w);
                file.close();
            }
        }
        if (file.open(past.tape_file, FileMode::Write)) {
            for (size_t i = 0; i < std::min(kept, words.size()); ++i) file.write_word(words[i]);
        }
    }
    note_tape_slot(devices_);
}

// --- Running and stepping -------------------------------------------------------------------

void Debugger::step() {
    if (state_.run_in_progress == 1) return;
    note_outside_changes();
    if (stepped_back_ && now_ < newest_) {
        travel(now_ + 1, true);
        return;
    }
    const bool observed = observer() != nullptr;
    single_step(state_, hooks_);
    if (!observed) ++now_;
}

DebugStop Debugger::run(uint64_t max_steps) {
    if (state_.run_in_progress == 1) return DebugStop::None;
    note_outside_changes();
    pending_stop_ = DebugStop::None;
    last_stop_ = DebugStop::None;
    uint64_t left = max_steps == 0 ? 1 : max_steps;
    if (stepped_back_ && now_ < newest_) {
        // The recorded future first, as far as a hit, the limit or the
        // newest instant.
        const uint64_t start = now_;
        const uint64_t to = newest_ - now_ > left ? now_ + left : newest_;
        hit_found_ = false;
        scan_from_ = start;
        for (size_t frame = frames_.newest_at_or_before(start); frame < frames_.size(); ++frame) {
            if (frames_.at(frame) >= to) break;
            const uint64_t end =
                frame + 1 < frames_.size() ? std::min(frames_.at(frame + 1), to) : to;
            if (end <= start) continue;
            replay_segment(frame, end, Purpose::Continue);
            if (hit_found_) break;
        }
        const uint64_t reached = hit_found_ ? hit_at_ : to;
        travel(reached, true);
        left -= reached - start;
        if (hit_found_) {
            state_.running = 0;
            last_stop_ = hit_;
            return last_stop_;
        }
        if (left == 0 || now_ < newest_) return DebugStop::None;
        stepped_back_ = false;
    }
    state_.running = 1;
    observed_ = 0;
    const RunResult result = run_loop(state_, hooks_, left);
    // What ran while nothing observed went by uncounted.
    now_ += result.steps - std::min(result.steps, observed_);
    if (result.stop != RunStop::Observer) last_stop_ = DebugStop::None;
    return last_stop_;
}

bool Debugger::step_back() {
    return step_back_by(1) == 1;
}

uint64_t Debugger::step_back_by(uint64_t count) {
    if (state_.run_in_progress == 1 || !history_on() || count == 0) return 0;
    note_outside_changes();
    const uint64_t floor = reach_floor();
    if (now_ <= floor) return 0;
    const uint64_t back = std::min(count, now_ - floor);
    travel(now_ - back);
    return back;
}

DebugStop Debugger::reverse_continue() {
    if (state_.run_in_progress == 1) return DebugStop::None;
    note_outside_changes();
    last_stop_ = DebugStop::Oldest;
    const uint64_t floor = reach_floor();
    if (!history_on() || now_ <= floor) return last_stop_;
    const uint64_t here = now_;
    const MachineSnapshot now_state = take_snapshot(state_, devices_);
    const bool was_back = stepped_back_;
    const MachineSnapshot was_arrived = arrived_;
    // Each snapshot's stretch, from the newest back, searched for its last
    // hit before now.
    hit_found_ = false;
    if (!breakpoint_list_.empty() || any_watched_) {
        scan_from_ = floor;
        for (size_t frame = frames_.newest_at_or_before(here - 1); frame < frames_.size();
             --frame) {
            const uint64_t end =
                frame + 1 < frames_.size() ? std::min(frames_.at(frame + 1), here - 1) : here - 1;
            replay_segment(frame, end, Purpose::Scan);
            if (hit_found_ || frames_.at(frame) <= floor) break;
        }
    }
    restore_snapshot(now_state, state_, devices_);
    now_ = here;
    stepped_back_ = was_back;
    arrived_ = was_arrived;
    if (hit_found_) {
        last_stop_ = hit_;
        travel(hit_at_);
    } else {
        travel(floor);
    }
    return last_stop_;
}

// --- The history rebuilt --------------------------------------------------------------------

// Replays the instructions from instant `from` to `to` (within the reach),
// handing each to `sink`; the machine is left as it was.
void Debugger::collect(uint64_t from, uint64_t to,
                       const std::function<void(const HistoryEntry&)>& sink) {
    const MachineSnapshot here = take_snapshot(state_, devices_);
    const uint64_t here_at = now_;
    collect_from_ = from;
    collect_sink_ = sink;
    for (size_t frame = frames_.newest_at_or_before(from);
         frame < frames_.size() && frames_.at(frame) < to; ++frame) {
        const uint64_t end = frame + 1 < frames_.size() ? std::min(frames_.at(frame + 1), to) : to;
        if (end > frames_.at(frame)) replay_segment(frame, end, Purpose::Collect);
    }
    collect_sink_ = nullptr;
    restore_snapshot(here, state_, devices_);
    now_ = here_at;
}

uint64_t Debugger::replay_history(uint64_t count,
                                  const std::function<void(const HistoryEntry&)>& sink) {
    if (state_.run_in_progress == 1 || !history_on()) return 0;
    note_outside_changes();
    const uint64_t floor = reach_floor();
    const uint64_t from = now_ - std::min(count, now_ - floor);
    if (from < now_) collect(from, now_, sink);
    return now_ - from;
}

HistoryEntry Debugger::history_entry(size_t i) {
    uint64_t floor = reach_floor();
    uint64_t seq = floor + i;
    const bool listed =
        listed_epoch_ == epoch_ && seq >= listed_from_ && seq < listed_from_ + listed_.size();
    if (!listed && state_.run_in_progress == 0 && seq < now_) {
        // Looked for only before a replay: the rows of one listing ask in turn.
        note_outside_changes();
        floor = reach_floor();
        seq = floor + i;
        // A whole stretch of the history around it, in one replay.
        constexpr uint64_t kListed = uint64_t{1} << 16;
        const uint64_t from = std::max(floor, seq >= kListed / 2 ? seq - kListed / 2 : 0);
        const uint64_t to = std::min(now_, from + kListed);
        listed_.clear();
        collect(from, to, [this](const HistoryEntry& e) { listed_.push_back(e); });
        listed_from_ = from;
        listed_epoch_ = epoch_;
    }
    if (listed_epoch_ != epoch_ || seq < listed_from_ || seq >= listed_from_ + listed_.size())
        return {};
    return listed_[static_cast<size_t>(seq - listed_from_)];
}

// --- Subroutines ----------------------------------------------------------------------------

namespace {

constexpr size_t kMostFrames = 64;

// The instruction at `address` as the machine would fetch it, with the bank
// flag as it stands: the registers after the fetch.
Registers fetched_at(int32_t address, int32_t upper_bank, const Memory& memory) {
    Registers r{};
    r.P = address;
    r.upper_bank = upper_bank;
    fetch(r, memory);
    return r;
}

// The subroutine whose code holds `at`: the nearest entry word X below it in
// its bank holding a return address R, where R - 1 is a JMS whose effective
// address is X, with a JMP I X at or after `at` in the bank (its return).
std::optional<Frame> frame_around(int32_t at, int32_t upper_bank, const Memory& memory) {
    const int32_t bank = at & kBankBit;
    const int32_t bank_end = bank + kBankWords;
    constexpr int32_t kJmpIndirect = kIndirectBit | kJMP;
    // The entry words that the returns ahead go through.
    AddressSet returns;
    bool any = false;
    for (int32_t a = at; a < bank_end; ++a) {
        if ((memory[static_cast<size_t>(a)] & (kIndirectBit | kOpcodeField)) != kJmpIndirect)
            continue;
        returns.put(pointer_read(fetched_at(a, upper_bank, memory), memory), true);
        any = true;
    }
    if (!any) return std::nullopt;
    for (int32_t x = at - 1; x >= bank; --x) {
        if (!returns.contains(x)) continue;
        const int32_t held = memory[static_cast<size_t>(x)];
        if (held < 0 || held > kWordMask) continue;  // a JMS stores 12 bits
        // JMS kept the return address without its bank: the call may have
        // come from either, the entry's first.
        for (const int32_t caller_bank : {bank, bank ^ kBankBit}) {
            const int32_t r = held | caller_bank;
            const int32_t call = (r + kMemoryWords - 1) & kAddressMask;
            const Registers jms = fetched_at(call, upper_bank, memory);
            if ((jms.W & kOpcodeField) != kJMS) continue;
            if (static_cast<int32_t>(effective_address(jms, memory, jms.W)) != x) continue;
            return Frame{x, r, call};
        }
    }
    return std::nullopt;
}

// The first direct JMP at or after `at`, in its bank and before any JMP I,
// that jumps back to before `at`: its target, or -1. Jumps ahead or within
// the words passed (a wait loop such as `PRT; JMP .-1`) are passed over.
int32_t jump_back(int32_t at, int32_t upper_bank, const Memory& memory) {
    const int32_t bank_end = (at & kBankBit) + kBankWords;
    for (int32_t a = at; a < bank_end; ++a) {
        if ((memory[static_cast<size_t>(a)] & kOpcodeField) != kJMP) continue;
        const Registers r = fetched_at(a, upper_bank, memory);
        if ((r.W & kIndirectBit) != 0) return -1;  // a return, or a jump elsewhere
        const auto target = static_cast<int32_t>(effective_address(r, memory, r.W));
        if (target < at && (target & kBankBit) == (at & kBankBit)) return target;
    }
    return -1;
}

// The subroutine whose code holds `at`, also where its return lies behind
// `at`: a loop of the routine, whose jump back leads to code with the
// return ahead of it.
std::optional<Frame> frame_of(int32_t at, int32_t upper_bank, const Memory& memory) {
    constexpr int kMostLoops = 8;
    for (int loop = 0; loop <= kMostLoops && at >= 0; ++loop) {
        if (std::optional<Frame> f = frame_around(at, upper_bank, memory)) return f;
        at = jump_back(at, upper_bank, memory);
    }
    return std::nullopt;
}

}  // namespace

std::vector<Frame> Debugger::call_stack() const {
    std::vector<Frame> frames;
    AddressSet entries;
    int32_t at = state_.P & kAddressMask;
    while (frames.size() < kMostFrames) {
        const std::optional<Frame> f = frame_of(at, state_.upper_bank, state_.main_memory);
        if (!f || entries.contains(f->entry)) break;
        entries.put(f->entry, true);
        frames.push_back(*f);
        at = f->call_site;
    }
    return frames;
}

DebugStop Debugger::step_into() {
    if (state_.run_in_progress == 1) return DebugStop::None;
    step();
    last_stop_ = DebugStop::Stepped;
    return last_stop_;
}

// A JMS at P runs, as run() runs it, until the JMP I through the entry word
// it writes: the JMS itself first, so that a breakpoint on the subroutine's
// first word, or a watch on its entry word, stops the step as it would stop
// a run, and the same live or over the recorded past.
DebugStop Debugger::step_over(uint64_t max_steps) {
    if (state_.run_in_progress == 1) return DebugStop::None;
    const Registers at = fetched_at(state_.P & kAddressMask, state_.upper_bank, state_.main_memory);
    if ((at.W & kOpcodeField) != kJMS) return step_into();
    return run_to_return(static_cast<int32_t>(effective_address(at, state_.main_memory, at.W)),
                         max_steps);
}

DebugStop Debugger::step_out(uint64_t max_steps) {
    if (state_.run_in_progress == 1) return DebugStop::None;
    const std::vector<Frame> frames = call_stack();
    if (frames.empty()) {
        last_stop_ = DebugStop::NotInSubroutine;
        return last_stop_;
    }
    return run_to_return(frames.front().entry, max_steps);
}

// Runs, as run() does, until a JMP I through `entry` has executed: the entry
// word read-watched for the run, beside the watchpoints.
DebugStop Debugger::run_to_return(int32_t entry, uint64_t max_steps) {
    if (max_steps == 0) {
        last_stop_ = DebugStop::None;
        return last_stop_;
    }
    step_watch_ = entry;
    list_watched();
    const DebugStop stop = run(max_steps);
    step_watch_ = -1;
    list_watched();
    return stop;
}

}  // namespace h112
