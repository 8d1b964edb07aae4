// What reaches the devices from outside the machine, told to whoever keeps
// the machine's history (the debugger), and taken back from it while that
// history is replayed: the keys typed and the text pasted, the cassette's
// name, and what the tape gave the program. While it replays, nothing
// leaves the machine: no character is printed, no tape is opened, written or
// closed on disk, and the printer delay waits for nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace h112 {

class InputJournal {
  public:
    virtual ~InputJournal() = default;

    virtual bool replaying() const = 0;

    // As they arrive, while the machine is live.
    virtual void key_typed(int32_t code) = 0;
    virtual void text_pasted(std::string_view text) = 0;
    virtual void cassette_named(std::string_view field_text) = 0;
    virtual void tape_read(bool got, int32_t value) = 0;  // got: a number was read
    virtual void tape_tested(bool present) = 0;           // the test for the tape

    // While replaying: what the tape gave at this point of the history.
    virtual bool replay_tape_read(int32_t& value) = 0;
    virtual bool replay_tape_test() = 0;
};

}  // namespace h112
