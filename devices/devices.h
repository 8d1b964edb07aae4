// What the devices work on: the teletype's keyboard and the display's text
// model, the cassette unit, and what they reach outside themselves — the
// registers (A, W and P of an I/O instruction), the one open-file slot, the
// DisplayWindow's text operations, sound and the operator's answers, and the
// processor's hooks through which the printer delay and a waiting keyboard
// read let events through.
#pragma once

#include <cstdint>
#include <functional>

#include "cpu/machine_state.h"
#include "cpu/processor_hooks.h"
#include "devices/cassette_unit.h"
#include "devices/display_text.h"
#include "devices/input_journal.h"
#include "devices/keyboard.h"
#include "platform/platform.h"
#include "platform/text_surface.h"
#include "storage/word_file.h"

namespace h112 {

struct Devices {
    Devices(MachineState& s, WordFile& file, Platform& p, TextSurface display_window,
            ProcessorHooks& hooks)
        : state(s), word_file(file), platform(p), paper(display_window), processor(hooks) {}
    Devices(const Devices&) = delete;
    Devices& operator=(const Devices&) = delete;

    Keyboard keyboard;
    DisplayText display;
    CassetteUnit cassette;

    MachineState& state;
    WordFile& word_file;  // shared with the memory image
    Platform& platform;   // sound, and the question when a tape cannot be saved
    TextSurface paper;    // the DisplayWindow: the teletype's paper and the video display
    ProcessorHooks& processor;

    // Told of every input from outside, and the source of the tape's words
    // while the history is replayed; none when no history is kept.
    InputJournal* journal = nullptr;
    bool replaying() const { return journal != nullptr && journal->replaying(); }

    // Called with every character the teletype prints (its 7-bit code), once
    // the printer delay has passed; empty in the windowed program.
    std::function<void(int32_t)> printer_output;
};

}  // namespace h112
