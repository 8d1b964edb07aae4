#include "panel/lamps.h"

#include "panel/controls.h"

namespace h112 {

namespace {

constexpr int32_t kLampRowY = 20;
constexpr int32_t kLampRowX = 70, kLampRowBlanks = 250;
constexpr int32_t kSelectionY = 100;
constexpr int32_t kSelectionX = 0, kSelectionBlanks = 67;
constexpr int32_t kSelectionLampX[] = {55, 147, 237};  // above REG A, REG P, REG W
constexpr int32_t kModeLampsX = 407, kModeLampsBlanks = 90;
constexpr int32_t kRunLampX = 860, kRunLampY1 = 120, kRunLampY2 = 135, kRunLampBlanks = 10;

}  // namespace

void draw_blanks(Machine& m, WindowId window, int32_t x, int32_t y, int32_t count) {
    m.platform.draw_blanks(window, x, y, count);
}

void light_lamp(Machine& m, int32_t x, int32_t y) {
    m.platform.draw_text(m.windows.panel, x, y, "###", kBlack);
}

void show_selection(Machine& m, int32_t reg) {
    draw_blanks(m, m.windows.panel, kSelectionX, kSelectionY, kSelectionBlanks);
    if (reg >= 1 && reg <= 3) light_lamp(m, kSelectionLampX[reg - 1], kSelectionY);
    m.state.selected_register = reg;
    refresh_lamps(m);
}

void erase_mode_lamps(Machine& m) {
    draw_blanks(m, m.windows.panel, kModeLampsX, kSelectionY, kModeLampsBlanks);
}

void light_run_lamp(Machine& m) {
    light_lamp(m, kRunLampX, kRunLampY1);
    light_lamp(m, kRunLampX, kRunLampY2);
}

void darken_run_lamp(Machine& m) {
    draw_blanks(m, m.windows.panel, kRunLampX, kRunLampY1, kRunLampBlanks);
    draw_blanks(m, m.windows.panel, kRunLampX, kRunLampY2, kRunLampBlanks);
}

void redraw_lamp_row(Machine& m) {
    const MachineState& s = m.state;
    draw_blanks(m, m.windows.panel, kLampRowX, kLampRowY, kLampRowBlanks);

    const bool bank_lit = (s.selected_register == 2 && s.P > kBankWords - 1) ||
                          (s.selected_register == 1 && s.carry == 1);
    if (bank_lit) light_lamp(m, kBankBitButton.lamp_x, kLampRowY);

    int32_t shown = 0;
    switch (s.selected_register) {
        case 1: shown = s.A; break;
        case 2: shown = s.P; break;
        case 3: shown = s.W; break;
        default: break;
    }
    for (const BitButton& b : kBitButtons) {
        if (shown & b.bit) light_lamp(m, b.lamp_x, kLampRowY);
    }
}

}  // namespace h112
