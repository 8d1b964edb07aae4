// Where the windows stand: the two screen layouts, and the fixed captions
// and outer sizes of the six windows.
#pragma once

#include <cstdint>

namespace h112 {

struct Position {
    int32_t x = 0, y = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

// Outer top-left corners of the windows that move with the screen size.
// The backdrop always stands at (0, 0).
struct WindowLayout {
    Position menu, display, panel, cassette, break_window;
};

enum class ScreenSize : uint8_t {
    Large,  // "1920 x 1080", the layout at start-up
    Small,  // "1280 x 720"
};

inline constexpr WindowLayout layout_preset(ScreenSize size) {
    if (size == ScreenSize::Small) return {{470, 0}, {165, 65}, {135, 510}, {900, 800}, {500, 800}};
    return {{800, 0}, {475, 60}, {450, 485}, {1240, 800}, {500, 800}};
}

// Captions and outer sizes, title bar included.
inline constexpr const char* kBackdropCaption =
    "Corvane  v1.7  built anew for today's desktops by the H-112 emulator team";
inline constexpr const char* kMenuCaption = "*** Honeywell Corvane ***";
inline constexpr const char* kDisplayCaption = "TTY / DG Video Display";
inline constexpr const char* kPanelCaption = "Honeywell H-112";
inline constexpr const char* kCassetteCaption = "Cassette";
inline constexpr const char* kBreakCaption = "Break";

inline constexpr int32_t kBackdropWidth = 1920, kBackdropHeight = 1020;
inline constexpr int32_t kMenuWidth = 300, kMenuHeight = 45;
inline constexpr int32_t kDisplayWidth = 960, kDisplayHeight = 345;
inline constexpr int32_t kPanelWidth = 1020, kPanelHeight = 220;
inline constexpr int32_t kCassetteWidth = 200, kCassetteHeight = 70;
inline constexpr int32_t kBreakWidth = 200, kBreakHeight = 70;

}  // namespace h112
