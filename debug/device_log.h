// What stepping back needs of the devices: the changes to the keyboard,
// the display's text model and the cassette unit, each with the old values
// of what it changed and the instruction it came before. The devices change
// only inside I/O instructions and event handlers, so the debugger looks for
// changes where a stretch of instructions begins and before it steps back,
// comparing with a copy of what it saw last; a change keeps only the texts
// it touched (a printed character keeps one line, not the page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "devices/cassette_unit.h"
#include "devices/devices.h"
#include "devices/display_text.h"
#include "devices/keyboard.h"

namespace h112 {

// The devices' part of the machine that stepping back restores.
struct DeviceState {
    Keyboard keyboard;
    DisplayText display;
    CassetteUnit cassette;
};

class DeviceLog {
  public:
    // Forgets every change; what the devices hold now is what was seen last.
    void reset(const Devices& d);
    // Logs what changed since the last look as coming before instruction
    // `seq` (instructions are numbered as the debugger counts them).
    void look(const Devices& d, uint64_t seq);
    // Undoes, newest first, every change that came before an instruction
    // after `seq`: the devices as they stood before instruction `seq`.
    void undo_after(Devices& d, uint64_t seq);
    // Drops the changes no instruction from `seq` on can need.
    void forget_up_to(uint64_t seq);
    size_t changes() const { return changes_.size(); }

    // The devices' numbers, beside their texts, in the order of the
    // machine snapshot's list (debug/machine_snapshot.h).
    using Numbers = std::vector<int64_t>;

  private:
    struct Change {
        uint64_t seq;
        Numbers numbers;                                     // before it
        std::vector<std::pair<int32_t, std::string>> texts;  // which text, its old contents
    };

    std::deque<Change> changes_;
    DeviceState seen_;
};

}  // namespace h112
