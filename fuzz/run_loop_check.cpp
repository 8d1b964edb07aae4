/*
 * Turns fuzz bytes into one machine case and checks that different ways of running it agree. The
 * case is first run one instruction at a time as the reference, then through the run loop in each
 * of the listed ways, on a new machine each time, comparing stop reason, step count, machine
 * snapshot and lamp refreshes. If those agree, a further check steps a machine back and compares
 * it with a new one run only that far. Each check returns an empty string on success and otherwise
 * a description of the first failure.
 */
#include "fuzz/run_loop_check.h"

#include <algorithm>
#include <sstream>

#include "app/machine.h"
#include "cpu/forwarding_hooks.h"
#include "cpu/instructions.h"
#include "debug/input_log.h"
#include "debug/machine_snapshot.h"
#include "panel/windows.h"
#include "platform/headless/headless_platform.h"

namespace h112::fuzz {

namespace {

// The machine's hooks, with a table of the check's choosing (or none),
// the pokes at their instruction counts, and a record of every lamp
// refresh.
class ScriptedHooks final : public ForwardingHooks {
  public:
    ScriptedHooks(Machine& m, PredecodedMemory* table, std::vector<RunPoke> pokes)
        : ForwardingHooks(m), m_(m), table_(table), pokes_(std::move(pokes)) {}

    std::vector<LampPicture> lamps;

    void lamps_due() override {
        lamps.push_back({m_.state.A, m_.state.P, m_.state.W});
        ForwardingHooks::lamps_due();
    }
    // Shortens the stretch so that it ends exactly at the next poke. With 100 calls pumped, a poke
    // due after 130 and a base answer of 50, the result is 30. The pokes must be sorted by count,
    // since only the next one is looked at.
    int64_t pump_calls_before_look() override {
        int64_t n = ForwardingHooks::pump_calls_before_look();
        if (next_ < pokes_.size())
            n = std::min<int64_t>(n, static_cast<int64_t>(pokes_[next_].after - pumped_));
        return std::max<int64_t>(n, 1);
    }
    // The count advances first, so a poke due at exactly this count lands now, before the
    // machine's own pump work. The word goes straight into main memory; nothing here tells the
    // table about it.
    void pump_events(int64_t calls) override {
        pumped_ += static_cast<uint64_t>(calls);
        while (next_ < pokes_.size() && pokes_[next_].after <= pumped_) {
            const RunPoke& p = pokes_[next_++];
            m_.state.main_memory[static_cast<size_t>(p.address)] = p.word;
        }
        ForwardingHooks::pump_events(calls);
    }
    // A null table makes the run do without predecoded words.
    PredecodedMemory* predecoded() override { return table_; }

  private:
    Machine& m_;
    PredecodedMemory* table_;
    std::vector<RunPoke> pokes_;
    size_t next_ = 0;
    uint64_t pumped_ = 0;
};

// The run as the machine defines it, instruction by instruction.
RunResult run_by_single_steps(MachineState& s, ProcessorHooks& hooks, uint64_t limit) {
    // The limit must be at least 1, because it is compared for equality only after a step has been
    // counted.
    RunResult result;
    s.run_in_progress = 1;
    hooks.run_started();
    for (;;) {
        step(s, hooks);
        ++result.steps;
        // One call per instruction keeps the pump's count equal to the steps, so pokes land after
        // the same instruction as in a run by stretches.
        hooks.pump_events(1);
        // The order of the tests decides the reason reported: an instruction that halts with P at
        // the break address counts as Break, and a halt on the very last allowed step counts as
        // Halt, not StepLimit.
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
        if (result.steps == limit) {
            result.stop = RunStop::StepLimit;
            break;
        }
    }
    hooks.run_ended();
    s.panel_mode = kNoMode;
    s.run_in_progress = 0;
    return result;
}

}  // namespace

// Words outside the I/O group pass unchanged, as do the listed ones within it; the rest of the
// group becomes 04220. That word is itself in the kept 04200 to 04277 range, so applying this
// twice changes nothing.
int32_t without_tapes(int32_t w) {
    if ((w & kIoGroupMask) != kIoGroup) return w;
    const bool kept =
        w == 04001 || w == 04020 || (w & 07700) == 04200 || w == 04320 || w == 04321 || w == 04322;
    return kept ? w : 04220;
}

namespace {

// The machine of a case, its windows made, about to run: its memory and
// registers, its speed (with no printer delay: the pace of printing is not
// what is compared), its break, and its keys typed.
void set_up(Machine& m, HeadlessPlatform& platform, const RunCase& c) {
    // The windows must exist before the keys are posted below, which are addressed to the display
    // window.
    create_windows(m.panel);
    MachineState& s = m.state;
    s.main_memory = c.memory;
    s.A = c.A;
    s.P = c.P;
    s.carry = c.carry;
    s.upper_bank = c.upper_bank;
    choose_speed(s, c.speed);
    s.print_delay = 0;
    s.break_address = c.break_address;
    s.running = 1;
    for (char k : c.typed) platform.post(m.panel.windows.display, {EventKind::Char, k});
}

}  // namespace

// Builds a new machine for every call, so nothing from one run reaches the next except a table the
// caller passes again. The scratch directory guard is declared first and is therefore destroyed
// last, after the machine.
RunOutcome run_case(const RunCase& c, PredecodedMemory* table, bool single_steps,
                    const ScratchDir& dir) {
    const InScratchDir in_scratch(dir);
    HeadlessPlatform platform;
    Machine m(platform);
    set_up(m, platform, c);
    MachineState& s = m.state;
    ScriptedHooks hooks(m, table, c.pokes);
    RunOutcome o;
    o.result = single_steps ? run_by_single_steps(s, hooks, c.instructions)
                            : run_loop(s, hooks, c.instructions);
    o.machine = take_snapshot(s, m.devices);
    o.lamps = hooks.lamps;
    return o;
}

// An empty result means the outcomes agree. The reference goes first: 12 steps against a wanted 10
// reads "steps 12 instead of 10".
std::string difference(const RunOutcome& want, const RunOutcome& got) {
    std::ostringstream out;
    auto compare = [&](const char* what, auto w, auto g) {
        if (w != g) out << what << " " << g << " instead of " << w << "; ";
    };
    compare("stop", static_cast<int>(want.result.stop), static_cast<int>(got.result.stop));
    compare("steps", want.result.steps, got.result.steps);
    if (const std::string d = difference(want.machine, got.machine); !d.empty())
        out << "(wanted first) " << d << "; ";
    // Only the counts are printed, so equal numbers here mean that the pictures themselves differ.
    if (got.lamps != want.lamps)
        out << "lamp refreshes differ (" << got.lamps.size() << " against " << want.lamps.size()
            << "); ";
    return out.str();
}

std::string check_run_case(const RunCase& c, const ScratchDir& dir) {
    const RunOutcome want = run_case(c, nullptr, true, dir);
    for (const RunWay& way : kRunWays) {
        // A new table for each way keeps words decoded under one set of options out of the next
        // run.
        PredecodedMemory table(way.options);
        const std::string d =
            difference(want, run_case(c, way.predecoded ? &table : nullptr, false, dir));
        if (!d.empty()) return std::string(way.name) + ": " + d;
    }
    return "";
}

namespace {

// A machine of the time-travel check, the case's program and keys in it.
struct TravelRun {
    // The platform is declared before the machine because members are initialised in that order
    // and the machine is constructed with it.
    HeadlessPlatform platform;
    Machine m{platform};
    int64_t printed = 0;

    explicit TravelRun(const RunCase& c) {
        set_up(m, platform, c);
        // The callback holds this object's address, so a TravelRun must stay where it was
        // constructed.
        m.devices.printer_output = [this](int32_t) { ++printed; };
    }
    // The machine, with the run settings of `like` (which stepping back
    // leaves alone).
    MachineSnapshot snapshot(const MachineSnapshot& like) const {
        MachineSnapshot now = take_snapshot(m.state, m.devices);
        RunSettings::of(like.state).put(now.state);
        return now;
    }
};

}  // namespace

std::string check_time_travel(RunCase c, uint64_t back, const ScratchDir& dir) {
    // The case is a copy, so the caller's pokes survive. These runs use the machine itself as the
    // hooks, not the scripted ones that play pokes.
    c.pokes.clear();
    const InScratchDir in_scratch(dir);
    TravelRun b(c);
    const RunResult ran = run_loop(b.m.state, b.m, c.instructions);
    const MachineSnapshot at_end = take_snapshot(b.m.state, b.m.devices);
    const int64_t printed = b.printed;
    // Stepping back cannot pass the start: after 100 steps, a request for 300 becomes 100.
    const uint64_t k = std::min(back, ran.steps);
    Debugger& d = b.m.debugger;
    if (d.step_back_by(k) != k) return "stepped back fewer than " + std::to_string(k);

    TravelRun fresh(c);
    // When the whole run was undone, the new machine stays as set up and is compared without
    // running.
    if (ran.steps > k) run_loop(fresh.m.state, fresh.m, ran.steps - k);
    const MachineSnapshot here = take_snapshot(b.m.state, b.m.devices);
    if (std::string diff = difference(fresh.snapshot(here), here); !diff.empty())
        return "back " + std::to_string(k) + ": (wanted first) " + diff;

    // A run may end before the requested count, so the remainder is asked for again; a pass that
    // makes no progress ends the loop instead of spinning.
    while (d.instructions_executed() < ran.steps) {
        const uint64_t before = d.instructions_executed();
        d.run(ran.steps - before);
        if (d.instructions_executed() == before) break;
    }
    const MachineSnapshot again = take_snapshot(b.m.state, b.m.devices);
    if (std::string diff = difference(b.snapshot(at_end), b.snapshot(again)); !diff.empty())
        return "forward " + std::to_string(k) + " again: (wanted first) " + diff;
    // The counter only goes up, so equality means no character reached the printer callback since
    // the first run ended.
    if (b.printed != printed) return "printed again going forward";
    return "";
}

std::string check_run_loop(std::span<const uint8_t> input, const ScratchDir& dir) {
    size_t at = 0;
    // Past the end the input reads as zeros, so even an empty input makes a complete case.
    auto byte = [&]() -> uint8_t { return at < input.size() ? input[at++] : 0; };
    auto u16 = [&]() -> uint16_t {
        // The low byte is read in its own statement because C++ leaves the evaluation order of the
        // operands of | open.
        const uint8_t lo = byte();
        return static_cast<uint16_t>(lo | (byte() << 8));
    };
    auto s16 = [&]() { return static_cast<int32_t>(static_cast<int16_t>(u16())); };

    RunCase c;
    c.memory.fill(01);
    c.speed = byte() % 7;
    c.P = u16() & kAddressMask;
    c.A = s16();
    // Bits 0 and 1 give carry and bank, 2 to 4 the kind of break, 5 and 6 the run length, and 7
    // the copy into the other bank.
    const uint8_t flags = byte();
    c.carry = flags & 1;
    c.upper_bank = (flags >> 1) & 1;
    // At "0 Slowest" every instruction ends a stretch and redraws the
    // lamps: the shortest run says as much as a long one.
    c.instructions = c.speed == 0 ? 2500 : uint64_t{2500} << ((flags >> 5) & 3);
    // Read even when the switch ignores it, so later fields keep their position; it also sets how
    // far to step back.
    const int32_t break_address = u16() & kAddressMask;
    switch ((flags >> 2) & 7) {
        case 0: c.break_address = kBreakWindowClosed; break;
        case 1: c.break_address = kBreakFieldEmpty; break;
        case 2: c.break_address = c.P; break;
        default: c.break_address = break_address; break;
    }
    for (int keys = byte() % 17; keys > 0; --keys) c.typed += static_cast<char>(byte());
    uint64_t after = 0;
    for (int pokes = byte() % 5; pokes > 0; --pokes) {
        // Adding 1 makes the counts start at 1 or more and strictly rise, the order the scripted
        // hooks rely on.
        after += u16() + 1u;
        const int32_t address = u16() & kAddressMask;
        c.pokes.push_back({after, address, without_tapes(s16())});
    }
    int32_t given = 0;
    // Words fill memory from P upward and wrap at the end of the address space; a lone last byte
    // is ignored.
    for (int32_t a = c.P; at + 1 < input.size(); a = (a + 1) & kAddressMask, ++given)
        c.memory[static_cast<size_t>(a)] = without_tapes(s16());
    if (flags & 0200) {
        for (int32_t i = 0; i < std::min(given, kBankWords); ++i) {
            const int32_t a = (c.P + i) & kAddressMask;
            c.memory[static_cast<size_t>(a ^ kBankBit)] = c.memory[static_cast<size_t>(a)];
        }
    }
    if (std::string d = check_run_case(c, dir); !d.empty()) return d;
    // The distance lies between 1 and the instruction limit: an address value of 2600 with 2500
    // instructions gives 101.
    return check_time_travel(c, 1 + static_cast<uint64_t>(break_address) % c.instructions, dir);
}

}  // namespace h112::fuzz
