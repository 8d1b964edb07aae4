#include "devices/io.h"

#include <cstdint>

#include "app/machine.h"
#include "cpu/instructions.h"
#include "cpu/run_control.h"
#include "devices/cassette.h"
#include "devices/teletype.h"
#include "devices/video_display.h"

namespace h112 {

namespace {

constexpr int32_t kGroupField = 0300, kDeviceField = 077;
constexpr int32_t kInputGroup = 0000, kSenseGroup = 0100, kOutputGroup = 0200, kControlGroup = 0300;
constexpr int32_t kPrinter = 02;
constexpr int32_t kCassetteBit = 010, kDisplayBit = 020;

// Each group says whether the next word is skipped.
bool input(Machine& m, int32_t device) {
    if (device == kTeletypeKeyboard || device == kPlainKeyboard) {
        if (keyboard_read(m, device)) return true;
        idle_in_key_wait(m);
        return false;
    }
    if (device == kCassette) return cassette_read(m);
    return true;
}

bool sense(Machine& m, int32_t device) {
    if (device == kCassette) return cassette_marked(m);
    if (device == kCassetteOpenRead) return cassette_present(m);
    return true;
}

bool output(Machine& m, int32_t device) {
    // One word can drive two devices: the tape first, then the display.
    if (device == kPrinter) teletype_print(m, m.state.A);
    if (device & kCassetteBit) cassette_write(m);
    if (device & kDisplayBit) display_write(m, m.state.A);
    return true;
}

bool control(Machine& m, int32_t device) {
    if (device & kCassetteBit) cassette_control(m, device);
    if (device & kDisplayBit) display_control(m, device);
    return false;
}

}  // namespace

void execute_io(Machine& m) {
    MachineState& s = m.state;
    const int32_t device = s.W & kDeviceField;
    bool skip = true;
    switch (s.W & kGroupField) {
        case kInputGroup: skip = input(m, device); break;
        case kSenseGroup: skip = sense(m, device); break;
        case kOutputGroup: skip = output(m, device); break;
        case kControlGroup: skip = control(m, device); break;
    }
    // The decision waits until the device has finished, printer delay and
    // drawing included.
    if (skip) s.P += 1;
    wrap_check(s);
}

}  // namespace h112
