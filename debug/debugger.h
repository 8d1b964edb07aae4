// The debugging core: breakpoints, watchpoints, an instruction history, and
// stepping back through it, exactly. No window system here: the Debugger
// window and h112-run drive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cpu/machine_state.h"
#include "cpu/processor_hooks.h"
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

class Debugger {
  public:
    Debugger(MachineState& state, Devices& devices, ProcessorHooks& hooks);

    // Breakpoints and watchpoints; false for an address outside 0 to 017777.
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
};

}  // namespace h112
