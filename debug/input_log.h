// The log of every input that reaches the machine from outside while it
// executes (a run, or START's single step): the keys typed and the text
// pasted, the cassette's name, what the tape gave the program, and the
// panel and run settings an event changed (RN/STP, the register shown, the
// Break field, the speed). Each is stamped with the instant the machine took
// it: after how many instructions, and at which event pump inside the next
// one (a printed character pumps 50 times, a program waiting for a key once
// a turn), so that a replay hands each one over at the same place.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "cpu/machine_state.h"
#include "debug/heap_bytes.h"

namespace h112 {

// What an event may change of the machine's settings while it runs.
struct RunSettings {
    int32_t running = 0, selected_register = 0, panel_mode = 0, break_address = 0;
    int32_t lamp_refresh_interval = 0, print_delay = 0;
    bool operator==(const RunSettings&) const = default;

    static RunSettings of(const MachineState& s) {
        return {s.running,       s.selected_register,     s.panel_mode,
                s.break_address, s.lamp_refresh_interval, s.print_delay};
    }
    void put(MachineState& s) const {
        s.running = running;
        s.selected_register = selected_register;
        s.panel_mode = panel_mode;
        s.break_address = break_address;
        s.lamp_refresh_interval = lamp_refresh_interval;
        s.print_delay = print_delay;
    }
};

// An instant of the history: `at` instructions done, and `pump` 0 for the
// events after them, k for the k-th pump inside the instruction after them.
struct Instant {
    uint64_t at = 0;
    uint32_t pump = 0;
    auto operator<=>(const Instant&) const = default;
};

enum class InputKind : uint8_t {
    Key,           // value: the code typed
    Paste,         // text: the text pasted
    CassetteName,  // text: the field's text
    TapeRead,      // got: a number was read; value: what A then held
    TapeTest,      // got: the tape could be opened
    Settings,      // settings: as the event left them
};

struct InputEntry {
    Instant when;
    InputKind kind = InputKind::Key;
    bool got = false;
    int32_t value = 0;
    RunSettings settings;
    std::string text;
};

class InputLog {
  public:
    void add(InputEntry entry);
    size_t size() const { return entries_.size(); }
    const InputEntry& operator[](size_t i) const { return entries_[i]; }
    // The first entry after `when` (size() when none is).
    size_t first_after(Instant when) const;
    // Drops the entries up to `when`, or after it.
    void drop_up_to(Instant when);
    void drop_after(Instant when);
    void clear();
    size_t bytes() const { return bytes_; }

  private:
    static size_t bytes_of(const InputEntry& e) {
        return deque_slot_bytes<InputEntry>() + string_heap_bytes(e.text);
    }
    std::deque<InputEntry> entries_;
    size_t bytes_ = 0;
};

}  // namespace h112
