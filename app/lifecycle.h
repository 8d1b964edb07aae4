// The life of the program: start-up, the main event loop and shut-down,
// and the machine initialisation that the Screen Size menu repeats.
#pragma once

#include "app/machine.h"

namespace h112 {

// Puts the machine, the keyboard, the display text and the cassette back to
// their start values, reads the memory image and draws the lamps with REG P
// selected. Memory is not cleared first: the image replaces what it covers.
void initialise_machine(Machine& m);

// Start-up: caption, layout, windows, initialisation, focus to the panel.
void start_up(Machine& m);

// Waits for and delivers events until a Close has ended the loop.
void run_event_loop(Machine& m);

// Shut-down: saves the memory image (asking the operator what to do when it
// cannot be written) and closes the windows. Returns the exit status, 0.
int shut_down(Machine& m);

}  // namespace h112
