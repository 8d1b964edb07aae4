// The lamps of the PanelWindow, drawn as text: a lit lamp is "###", a dark
// one blank. Four groups, each erased by its own run of blanks: the lamp row
// (the bank lamp and the twelve bit lamps), the selection lamps above REG A,
// REG P and REG W, the mode lamps above RN/STP, STORE, FETCH and LOAD, and
// the run lamp between START and M CLR.
#pragma once

#include <cstdint>

#include "app/machine.h"

namespace h112 {

// Sets the window's text position to (x, y) and draws `count` blanks there.
void draw_blanks(Machine& m, WindowId window, int32_t x, int32_t y, int32_t count);

// Draws a lit lamp, "###", at (x, y) of the PanelWindow.
void light_lamp(Machine& m, int32_t x, int32_t y);

// Moves the selection lamp to `reg` (1 A, 2 P, 3 W), selects it and
// refreshes the lamp row.
void show_selection(Machine& m, int32_t reg);

// Darkens the four mode lamps.
void erase_mode_lamps(Machine& m);

// The run lamp, lit while the run loop is active.
void light_run_lamp(Machine& m);
void darken_run_lamp(Machine& m);

// Redraws the lamp row from the selected register, the bank and carry.
void redraw_lamp_row(Machine& m);

// The lamp-refresh throttle, then the redraw: while the machine runs, only
// every lamp_refresh_interval-th request redraws; while it is stopped,
// every request does.
inline void refresh_lamps(Machine& m) {
    MachineState& s = m.state;
    if (s.running == 1 && s.instruction_counter < s.lamp_refresh_interval) return;
    s.instruction_counter = 0;
    redraw_lamp_row(m);
}

}  // namespace h112
