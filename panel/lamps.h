// The lamps of the PanelWindow, drawn as text: a lit lamp is "###", a dark
// one blank. Where they stand, and the runs of blanks that erase each group,
// is in panel_geometry.h.
#pragma once

#include <cstdint>

#include "cpu/lamp_throttle.h"
#include "panel/panel.h"

namespace h112 {

// Sets the window's text position to (x, y) and draws `count` blanks there.
void draw_blanks(Panel& panel, WindowId window, int32_t x, int32_t y, int32_t count);

// Draws a lit lamp, "###", at (x, y) of the PanelWindow.
void light_lamp(Panel& panel, int32_t x, int32_t y);

// Moves the selection lamp to `reg` (kSelectA, kSelectP, kSelectW), selects
// it and refreshes the lamp row.
void show_selection(Panel& panel, int32_t reg);

// Darkens the four mode lamps.
void erase_mode_lamps(Panel& panel);

// The run lamp, lit while the run loop is active.
void light_run_lamp(Panel& panel);
void darken_run_lamp(Panel& panel);

// Redraws the lamp row from the selected register, the bank and carry.
void redraw_lamp_row(Panel& panel);

// The lamp-refresh throttle, then the redraw: while the machine runs, only
// every lamp_refresh_interval-th request redraws; while it is stopped,
// every request does.
inline void refresh_lamps(Panel& panel) {
    if (lamp_refresh_due(panel.state)) redraw_lamp_row(panel);
}

}  // namespace h112
