// Prints, as shell assignments, where the PanelWindow's buttons and lamps
// stand, from the panel's own tables, for the end-to-end scripts
// (tests/e2e/lib/x_session.sh sources the output):
//
//   PANEL_BUTTONS[label]  the centre of each button, "x y" in client pixels
//   BIT_LAMP_X            the x of the lamps of the bits 04000 down to 01
//   LAMP_ROW_Y, BANK_LAMP, REG_A_LAMP, REG_P_LAMP, REG_W_LAMP,
//   RUN_STOP_LAMP, STORE_LAMP, FETCH_LAMP, LOAD_LAMP, RUN_LAMP   "x y" each
//   WINDOW_FRAMES[caption]  each window's outer frame at start-up, "x y w h"
#include <cstdint>
#include <cstdio>

#include "panel/controls.h"
#include "panel/panel_geometry.h"
#include "panel/window_layout.h"

namespace {

using namespace h112;

void button(const char* label, int32_t x, int32_t y, int32_t width, int32_t height) {
    std::printf("PANEL_BUTTONS[\"%s\"]=\"%d %d\"\n", label, x + width / 2, y + height / 2);
}

void frame(const char* caption, Position at, int32_t width, int32_t height) {
    std::printf("WINDOW_FRAMES[\"%s\"]=\"%d %d %d %d\"\n", caption, at.x, at.y, width, height);
}

void lamp(const char* name, int32_t x, int32_t y) {
    std::printf("%s=\"%d %d\"\n", name, x, y);
}

}  // namespace

int main() {
    std::printf("declare -gA PANEL_BUTTONS=()\n");
    for (const OperatingButton& b : kOperatingButtons)
        button(b.label, b.x, kOperatingButtonY, kOperatingButtonWidth, kOperatingButtonHeight);
    button(kBankBitButton.label, kBankBitButton.x, kBitButtonY, kBitButtonSize, kBitButtonSize);
    for (const BitButton& b : kBitButtons)
        button(b.label, b.x, kBitButtonY, kBitButtonSize, kBitButtonSize);

    std::printf("BIT_LAMP_X=(");
    for (const BitButton& b : kBitButtons) std::printf(" %d", b.lamp_x);
    std::printf(" )\n");
    std::printf("LAMP_ROW_Y=%d\n", kLampRowY);
    lamp("BANK_LAMP", kBankLampX, kLampRowY);
    lamp("REG_A_LAMP", selection_lamp_x(kSelectA), kSelectionLampsY);
    lamp("REG_P_LAMP", selection_lamp_x(kSelectP), kSelectionLampsY);
    lamp("REG_W_LAMP", selection_lamp_x(kSelectW), kSelectionLampsY);
    lamp("RUN_STOP_LAMP", kRunStopLampX, kModeLampsY);
    lamp("STORE_LAMP", kStoreLampX, kModeLampsY);
    lamp("FETCH_LAMP", kFetchLampX, kModeLampsY);
    lamp("LOAD_LAMP", kLoadLampX, kModeLampsY);
    lamp("RUN_LAMP", kRunLampX, kRunLampY1);

    const WindowLayout at = layout_preset(ScreenSize::Large);
    std::printf("declare -gA WINDOW_FRAMES=()\n");
    frame(kBackdropCaption, {0, 0}, kBackdropWidth, kBackdropHeight);
    frame(kMenuCaption, at.menu, kMenuWidth, kMenuHeight);
    frame(kDisplayCaption, at.display, kDisplayWidth, kDisplayHeight);
    frame(kPanelCaption, at.panel, kPanelWidth, kPanelHeight);
    frame(kCassetteCaption, at.cassette, kCassetteWidth, kCassetteHeight);
    frame(kBreakCaption, at.break_window, kBreakWidth, kBreakHeight);
    return 0;
}
