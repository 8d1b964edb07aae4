#include "devices/io.h"

#include <cstdint>

#include "cpu/instructions.h"
#include "cpu/io_words.h"
#include "cpu/run_control.h"
#include "devices/cassette.h"
#include "devices/devices.h"
#include "devices/keyboard.h"
#include "devices/teletype.h"
#include "devices/video_display.h"

namespace h112 {

namespace {

// Each group says whether the next word is skipped.
bool input(Devices& d, int32_t device) {
    if (device == kTeletypeKeyboard || device == kPlainKeyboard) {
        if (keyboard_read(d, device)) return true;
        idle_in_key_wait(d.state, d.processor);
        return false;
    }
    if (device == kCassette) return cassette_read(d);
    return true;
}

bool sense(Devices& d, int32_t device) {
    if (device == kCassette) return cassette_marked(d);
    if (device == kCassetteOpenRead) return cassette_present(d);
    return true;
}

bool output(Devices& d, int32_t device) {
    // One word can drive two devices: the tape first, then the display.
    if (device == kTeletypePrinter) teletype_print(d, d.state.A);
    if (device & kCassetteBit) cassette_write(d);
    if (device & kDisplayBit) display_write(d, d.state.A);
    return true;
}

bool control(Devices& d, int32_t device) {
    if (device & kCassetteBit) cassette_control(d, device);
    if (device & kDisplayBit) display_control(d, device);
    return false;
}

}  // namespace

void execute_io(Devices& d) {
    MachineState& s = d.state;
    const int32_t device = s.W & kIoDeviceField;
    bool skip = true;
    switch (s.W & kIoGroupField) {
        case kInputGroup: skip = input(d, device); break;
        case kSenseGroup: skip = sense(d, device); break;
        case kOutputGroup: skip = output(d, device); break;
        case kControlGroup: skip = control(d, device); break;
    }
    // The decision waits until the device has finished, printer delay and
    // drawing included.
    if (skip) s.P += 1;
    wrap_check(s);
}

}  // namespace h112
