#include "app/machine.h"

#include "app/lifecycle.h"
#include "devices/io.h"
#include "panel/lamps.h"

namespace h112 {

Machine::Machine(Platform& p)
    : platform(p),
      panel(state, devices, *this, p, *this),
      devices(state, word_file, p, TextSurface(p, panel.windows.display), *this) {}

void Machine::io_instruction() {
    execute_io(devices);
}

void Machine::lamps_due() {
    redraw_lamp_row(panel);
}

void Machine::run_started() {
    light_run_lamp(panel);
}

void Machine::break_reached() {
    erase_mode_lamps(panel);
}

void Machine::run_ended() {
    darken_run_lamp(panel);
    erase_mode_lamps(panel);
}

void Machine::initialise_machine() {
    h112::initialise_machine(*this);
    debugger.clear_history();  // nothing before the new start can be stepped back to
}

}  // namespace h112
