// The controls of the windows: the PanelWindow's 23 buttons, the edit
// fields of the CassetteWindow and the BreakWindow, and the MenuWindow's
// menu items, with their ids, labels and client positions.
#pragma once

#include <array>
#include <cstdint>

namespace h112 {

// Operating buttons: one row at y = 120, each 50 x 35.
enum ButtonId : int32_t {
    kRegA = 20,
    kRegP = 21,
    kRegW = 22,
    kClear = 23,
    kRunStop = 24,
    kStore = 25,
    kFetch = 26,
    kLoad = 27,
    kStart = 28,
    kMasterClear = 29,
    kBankButton = 30,      // "13": the bank bit of P, or the Break window with W selected
    kFirstBitButton = 31,  // "12", the bit 04000; ids 31 to 42 halve the bit each time
    kLastBitButton = 42,   // "1", the bit 01
};

inline constexpr int32_t kCassetteFieldId = 44;
inline constexpr int32_t kBreakFieldId = 45;

struct OperatingButton {
    const char* label;
    int32_t id;
    int32_t x;
};
inline constexpr int32_t kOperatingButtonY = 120;
inline constexpr int32_t kOperatingButtonWidth = 50, kOperatingButtonHeight = 35;
inline constexpr std::array<OperatingButton, 10> kOperatingButtons{{
    {"REG A", kRegA, 45},
    {"REG P", kRegP, 135},
    {"REG W", kRegW, 225},
    {"CLEAR", kClear, 315},
    {"RN/STP", kRunStop, 405},
    {"STORE", kStore, 495},
    {"FETCH", kFetch, 585},
    {"LOAD", kLoad, 675},
    {"START", kStart, 765},
    {"M CLR", kMasterClear, 930},
}};

// Bit buttons: one row at y = 35, each 30 x 30; the lamp of each bit stands
// two pixels right of its button, in the lamp row at y = 20.
struct BitButton {
    const char* label;
    int32_t id;
    int32_t x;
    int32_t bit;     // what the button ORs into the selected register
    int32_t lamp_x;  // where the lamp of that bit is drawn
};
inline constexpr int32_t kBitButtonY = 35;
inline constexpr int32_t kBitButtonSize = 30;
inline constexpr BitButton kBankBitButton{"13", kBankButton, 70, 010000, 72};
inline constexpr std::array<BitButton, 12> kBitButtons{{
    {"12", 31, 160, 04000, 162},
    {"11", 32, 215, 02000, 217},
    {"10", 33, 270, 01000, 272},
    {"9", 34, 370, 0400, 372},
    {"8", 35, 425, 0200, 427},
    {"7", 36, 480, 0100, 482},
    {"6", 37, 580, 040, 582},
    {"5", 38, 635, 020, 637},
    {"4", 39, 690, 010, 692},
    {"3", 40, 790, 04, 792},
    {"2", 41, 845, 02, 847},
    {"1", 42, 900, 01, 902},
}};

// The edit field of the CassetteWindow and of the BreakWindow.
inline constexpr int32_t kFieldX = 50, kFieldY = 5, kFieldWidth = 100, kFieldHeight = 25;

// Menu items of the MenuWindow.
enum MenuId : int32_t {
    kMenuLarge = 50,   // "1920 x 1080"
    kMenuSmall = 51,   // "1280 x 720"
    kMenuSpeed0 = 60,  // "0 Slowest" ... 66 "6 Superfast"
    kMenuSpeed6 = 66,
};

}  // namespace h112
