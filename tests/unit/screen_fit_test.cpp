// Windows on a screen smaller than their layout: moved just inside the
// screen's available area, and only where they would reach past it.
#include "platform/screen_fit.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "panel/window_layout.h"

namespace h112 {

void PrintTo(const Position& p, std::ostream* os) {
    *os << '(' << p.x << ", " << p.y << ')';
}

namespace {

struct Frame {
    const char* caption;
    Position at;
    int32_t width, height;
};

// The five windows that a layout places, and the backdrop.
std::vector<Frame> frames_of(ScreenSize size) {
    const WindowLayout l = layout_preset(size);
    return {{"backdrop", {0, 0}, kBackdropWidth, kBackdropHeight},
            {"menu", l.menu, kMenuWidth, kMenuHeight},
            {"display", l.display, kDisplayWidth, kDisplayHeight},
            {"panel", l.panel, kPanelWidth, kPanelHeight},
            {"cassette", l.cassette, kCassetteWidth, kCassetteHeight},
            {"break", l.break_window, kBreakWidth, kBreakHeight}};
}

Position fitted(const Frame& f, const ScreenArea& area) {
    const WindowFrame placed = fit_on_screen({f.caption, f.at.x, f.at.y, f.width, f.height}, area);
    EXPECT_EQ(placed.width, f.width);
    EXPECT_EQ(placed.height, f.height);
    return {placed.x, placed.y};
}

TEST(ScreenFit, ALargeEnoughScreenKeepsEveryPositionOfBothLayouts) {
    for (ScreenSize size : {ScreenSize::Large, ScreenSize::Small})
        for (const Frame& f : frames_of(size)) {
            SCOPED_TRACE(f.caption);
            EXPECT_EQ(fitted(f, {0, 0, 1920, 1080}), f.at);
        }
}

TEST(ScreenFit, OnA1280x720ScreenWindowsMoveJustInside) {
    const ScreenArea screen{0, 0, 1280, 720};
    struct Case {
        ScreenSize size;
        const char* caption;
        Position expected;
    };
    const Case cases[] = {
        // "1280 x 720": the panel reaches y = 730, cassette and break stand at y = 800.
        {ScreenSize::Small, "backdrop", {0, 0}},
        {ScreenSize::Small, "menu", {470, 0}},
        {ScreenSize::Small, "display", {165, 65}},
        {ScreenSize::Small, "panel", {135, 500}},
        {ScreenSize::Small, "cassette", {900, 650}},
        {ScreenSize::Small, "break", {500, 650}},
        // "1920 x 1080" at start-up on the same screen.
        {ScreenSize::Large, "backdrop", {0, 0}},
        {ScreenSize::Large, "menu", {800, 0}},
        {ScreenSize::Large, "display", {320, 60}},
        {ScreenSize::Large, "panel", {260, 485}},
        {ScreenSize::Large, "cassette", {1080, 650}},
        {ScreenSize::Large, "break", {500, 650}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        for (const Frame& f : frames_of(c.size))
            if (std::string(f.caption) == c.caption) {
                EXPECT_EQ(fitted(f, screen), c.expected);
            }
    }
}

TEST(ScreenFit, TheAvailableAreaNeedNotStartAtTheScreensCorner) {
    // A panel along the top and one along the left take 30 and 50 pixels.
    const ScreenArea area{50, 30, 1230, 690};
    EXPECT_EQ(fitted({"top left", {0, 0}, 300, 45}, area), (Position{50, 30}));
    EXPECT_EQ(fitted({"inside", {60, 40}, 300, 45}, area), (Position{60, 40}));
    EXPECT_EQ(fitted({"bottom right", {1200, 700}, 200, 70}, area), (Position{1080, 650}));
    // A window larger than the area starts at its corner.
    EXPECT_EQ(fitted({"too large", {10, 10}, 1920, 1020}, area), (Position{50, 30}));
    // Far-off positions stay defined.
    EXPECT_EQ(fitted({"far", {INT_MAX, INT_MIN}, 200, 70}, area), (Position{1080, 30}));
}

}  // namespace
}  // namespace h112
