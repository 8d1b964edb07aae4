/*
 * Draws the panel's lamps straight onto its window: a lit lamp is a short text, a dark one is
 * blanks drawn over it. Lighting only adds, so a group whose state may have changed is erased
 * before its lamps are lit again. What the lamp row shows follows from the selected register in
 * the machine state.
 */
#include "panel/lamps.h"

#include "panel/controls.h"
#include "panel/panel_geometry.h"

namespace h112 {

namespace {

void erase(Panel& panel, const BlankRun& run) {
    draw_blanks(panel, panel.windows.panel, run.x, run.y, run.count);
}

}  // namespace

void draw_blanks(Panel& panel, WindowId window, int32_t x, int32_t y, int32_t count) {
    panel.platform.draw_blanks(window, x, y, count);
}

void light_lamp(Panel& panel, int32_t x, int32_t y) {
    panel.platform.draw_text(panel.windows.panel, x, y, "###", kBlack);
}

void show_selection(Panel& panel, int32_t reg) {
    erase(panel, kSelectionRun);
    // A value outside the three registers lights no lamp but is still stored, and the lamp row
    // then shows 0.
    if (reg >= kSelectA && reg <= kSelectW)
        light_lamp(panel, selection_lamp_x(reg), kSelectionLampsY);
    // Stored before the refresh, since the lamp row is chosen by it.
    panel.state.selected_register = reg;
    refresh_lamps(panel);
}

void erase_mode_lamps(Panel& panel) {
    erase(panel, kModeLampsRun);
}

void light_run_lamp(Panel& panel) {
    light_lamp(panel, kRunLampX, kRunLampY1);
    light_lamp(panel, kRunLampX, kRunLampY2);
}

void darken_run_lamp(Panel& panel) {
    erase(panel, kRunLampRun1);
    erase(panel, kRunLampRun2);
}

void redraw_lamp_row(Panel& panel) {
    const MachineState& s = panel.state;
    erase(panel, kLampRowRun);

    // With P at 010005 this lamp lights and the loop below lights "3" and "1"; W never lights it.
    const bool bank_lit = (s.selected_register == kSelectP && s.P > kBankWords - 1) ||
                          (s.selected_register == kSelectA && s.carry == 1);
    if (bank_lit) light_lamp(panel, kBankLampX, kLampRowY);

    int32_t shown = 0;
    switch (s.selected_register) {
        case kSelectA: shown = s.A; break;
        case kSelectP: shown = s.P; break;
        case kSelectW: shown = s.W; break;
        default: break;
    }
    // Only the low twelve bits count, so -1 in A lights all twelve lamps.
    for (const BitButton& b : kBitButtons) {
        if (shown & b.bit) light_lamp(panel, b.lamp_x, kLampRowY);
    }
}

}  // namespace h112
