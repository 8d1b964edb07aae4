// Where the PanelWindow's lamps stand, and the runs of blanks that erase
// them: the one table every drawing of the panel, its tests and the
// bounds of the blank's width are taken from. (The bit lamps stand in the
// bit buttons' table, two pixels right of each button.)
//
// Four groups, each erased by its own run of blanks from a fixed start:
// the lamp row (the bank lamp and the twelve bit lamps), the selection
// lamps above REG A, REG P and REG W, the mode lamps above RN/STP, STORE,
// FETCH and LOAD, and the two halves of the run lamp between START and
// M CLR.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/machine_state.h"
#include "devices/display_text.h"
#include "panel/controls.h"
#include "platform/platform.h"

namespace h112 {

// Lamps, client pixels of the PanelWindow (the top-left corner of "###").
inline constexpr int32_t kLampRowY = 20;
inline constexpr int32_t kBankLampX = kBankBitButton.lamp_x;
inline constexpr int32_t kSelectionLampsY = 100;
inline constexpr std::array<int32_t, 3> kSelectionLampX{55, 147, 237};  // REG A, REG P, REG W
inline constexpr int32_t kModeLampsY = 100;
inline constexpr int32_t kRunStopLampX = 417, kStoreLampX = 507, kFetchLampX = 597,
                         kLoadLampX = 687;
inline constexpr std::array<int32_t, 4> kModeLampX{kRunStopLampX, kStoreLampX, kFetchLampX,
                                                   kLoadLampX};
inline constexpr int32_t kRunLampX = 860, kRunLampY1 = 120, kRunLampY2 = 135;

// The x of the selection lamp of a register (kSelectA, kSelectP, kSelectW).
constexpr int32_t selection_lamp_x(int32_t reg) {
    return kSelectionLampX[static_cast<size_t>(reg - 1)];
}

// An erasing run: `count` blanks from (x, y).
struct BlankRun {
    int32_t x, y, count;
};
inline constexpr BlankRun kLampRowRun{70, kLampRowY, 250};
inline constexpr BlankRun kSelectionRun{0, kSelectionLampsY, 67};
inline constexpr BlankRun kModeLampsRun{407, kModeLampsY, 90};
inline constexpr BlankRun kRunLampRun1{kRunLampX, kRunLampY1, 10};
inline constexpr BlankRun kRunLampRun2{kRunLampX, kRunLampY2, 10};

// How far each run of blanks the machine draws must reach, and may: past
// the last lamp of its group, and short of the next group. The backend
// chooses the width of one blank from these and its font. The display's
// strips are the teletype's scroll, across the whole DisplayWindow.
inline constexpr std::array<BlankRunBounds, 6> kBlankRunBounds{{
    {kLampRowRun.count, kBitButtons.back().lamp_x - kLampRowRun.x, 0, 0},
    {kSelectionRun.count, kSelectionLampX.back() - kSelectionRun.x, 0,
     kRunStopLampX - kSelectionRun.x},
    {kModeLampsRun.count, kLoadLampX - kModeLampsRun.x, 0, kRunLampX - kModeLampsRun.x},
    {kRunLampRun1.count, 0, 0, 0},
    {kRunLampRun2.count, 0, 0, 0},
    {kScrollBlanks, kNoLamp, kDisplayColumns* kCellPixels, 0},
}};

}  // namespace h112
