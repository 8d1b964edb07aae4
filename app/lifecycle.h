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

// Saves the memory image at the end of the event loop. When it cannot be
// written the operator is told and asked: Retry saves again, the deliberate
// "Quit without saving" lets the program end without it; a box closed or
// left with Escape returns false with the event loop active again, the
// machine and its windows as they were.
bool save_before_exit(Machine& m);

// Shut-down: saves the memory image (running the event loop again for as
// long as the operator goes back to the machine instead) and closes the
// windows. Returns the exit status, 0.
int shut_down(Machine& m);

}  // namespace h112
