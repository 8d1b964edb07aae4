// Drawing into the retained pictures: text on opaque white cells, blanks
// that erase, and a blank wide enough for every lamp group's run.
#include <span>

#include "devices/teletype.h"
#include "panel/controls.h"
#include "panel/lamps.h"
#include "panel/panel_geometry.h"
#include "platform/qt/blank_width.h"
#include "qt_fixture.h"

namespace h112::test {
namespace {

QRect lamp_box(const QtPlatform& p, int x, int y) {
    return {x, y, p.metrics().horizontalAdvance(QStringLiteral("###")), p.metrics().height()};
}

TEST_F(QtMachine, LitLampIsInkInThePictureUntilItsRowIsBlanked) {
    const QRect box = lamp_box(platform, kBankBitButton.lamp_x, 20);
    EXPECT_FALSE(has_ink(panel().picture(), box));
    light_lamp(m.panel, kBankBitButton.lamp_x, 20);
    EXPECT_TRUE(has_ink(panel().picture(), box));
    // Nothing is drawn outside the lamp's cells.
    EXPECT_FALSE(has_ink(panel().picture(), QRect(0, 0, box.left(), 60)));
    EXPECT_FALSE(has_ink(panel().picture(), QRect(0, box.bottom() + 1, 1020, 100)));
    draw_blanks(m.panel, m.panel.windows.panel, 70, 20, 250);
    EXPECT_FALSE(has_ink(panel().picture(), box));
}

TEST_F(QtMachine, TextIsDrawnInItsColourOnWhite) {
    platform.draw_text(m.panel.windows.display, 10, 10, "HELLO", kBlue);
    const QImage picture = platform.picture(m.panel.windows.display);
    bool blue = false;
    for (int y = 10; y < 10 + platform.metrics().height(); ++y)
        for (int x = 10; x < 60; ++x)
            if (QColor(picture.pixel(x, y)).blue() > 200 && QColor(picture.pixel(x, y)).red() < 100)
                blue = true;
    EXPECT_TRUE(blue);
    // Drawn over with blanks in text, the old text is covered.
    platform.draw_text(m.panel.windows.display, 10, 10, "     ", kBlack);
    EXPECT_FALSE(has_ink(platform.picture(m.panel.windows.display),
                         QRect(10, 10, platform.metrics().horizontalAdvance("     "), 14)));
}

// Each group's erasing run darkens all of its own lamps and none of the
// next group's.
TEST_F(QtMachine, EachErasingRunCoversExactlyItsOwnLamps) {
    struct Lamp {
        int x, y;
    };
    const Lamp bit_lamps[] = {{72, 20}, {162, 20}, {482, 20}, {902, 20}};
    const Lamp selection[] = {{55, 100}, {147, 100}, {237, 100}};
    const Lamp mode[] = {{417, 100}, {507, 100}, {597, 100}, {687, 100}};
    const Lamp run[] = {{860, 120}, {860, 135}};
    auto light_all = [&] {
        for (auto group : {std::span<const Lamp>(bit_lamps), std::span<const Lamp>(selection),
                           std::span<const Lamp>(mode), std::span<const Lamp>(run)})
            for (const Lamp& l : group) light_lamp(m.panel, l.x, l.y);
    };
    auto lit = [&](std::span<const Lamp> group) {
        int count = 0;
        for (const Lamp& l : group)
            count += has_ink(panel().picture(), lamp_box(platform, l.x, l.y));
        return count;
    };

    light_all();
    m.state.selected_register = 2;
    m.state.P = 0;
    redraw_lamp_row(m.panel);
    EXPECT_EQ(lit(bit_lamps), 0);
    EXPECT_EQ(lit(selection), 3);

    light_all();
    draw_blanks(m.panel, m.panel.windows.panel, 0, 100, 67);
    EXPECT_EQ(lit(selection), 0);
    EXPECT_EQ(lit(mode), 4);

    light_all();
    erase_mode_lamps(m.panel);
    EXPECT_EQ(lit(mode), 0);
    EXPECT_EQ(lit(selection), 3);
    EXPECT_EQ(lit(run), 2);

    light_all();
    darken_run_lamp(m.panel);
    EXPECT_EQ(lit(run), 0);
    EXPECT_EQ(lit(mode), 4);
}

TEST_F(QtMachine, StartUpSelectionShowsOnlyTheLampAboveRegP) {
    show_selection(m.panel, 2);
    EXPECT_FALSE(has_ink(panel().picture(), lamp_box(platform, 55, 100)));
    EXPECT_TRUE(has_ink(panel().picture(), lamp_box(platform, 147, 100)));
    EXPECT_FALSE(has_ink(panel().picture(), lamp_box(platform, 237, 100)));
}

TEST_F(QtMachine, BlankWidthOfTheFontInUseMeetsEveryRunsBounds) {
    const int b = platform.blank_width();
    const int w3 = platform.metrics().horizontalAdvance(QStringLiteral("###"));
    EXPECT_GE(250 * b, 902 + w3 - 70);
    EXPECT_GE(67 * b, 237 + w3);
    EXPECT_LT(67 * b, 417);
    EXPECT_GE(90 * b, 687 - 407 + w3);
    EXPECT_LT(90 * b, 860 - 407);
    EXPECT_GE(10 * b, w3);
    EXPECT_GE(300 * b, 960);
}

TEST(BlankWidth, IsTheSpaceWhenItFitsElseTheNearestWidthThatDoes) {
    struct Case {
        int space, lamp, expected;
    };
    const Case cases[] = {
        {4, 30, 4},  // a usual font: its own space
        {5, 30, 5},
        {3, 24, 4},  // too narrow a space: the run from 0 would stop short of REG W's lamp
        {2, 10, 4},  // a tiny font still blanks the display's whole width
        {8, 30, 5},  // too wide: the mode run would reach the run lamp
        {6, 50, 5},  // the widest "###" that the runs can still cover
        {7, 80, 5},  // beyond: the runs stay in their groups
        {0, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "space " << c.space << ", ### " << c.lamp);
        EXPECT_EQ(choose_blank_width(c.space, c.lamp, kBlankRunBounds), c.expected);
    }
    EXPECT_EQ(blank_width_range(30, kBlankRunBounds).lowest, 4);
    EXPECT_EQ(blank_width_range(30, kBlankRunBounds).highest, 5);
    EXPECT_GT(blank_width_range(51, kBlankRunBounds).lowest,
              blank_width_range(51, kBlankRunBounds).highest);
}

}  // namespace
}  // namespace h112::test

namespace h112::test {
namespace {

// The teletype's banner is the one text in blue: "*** TTY MODE ***" below
// the last text line, drawn before the first character of a line.
TEST_F(QtMachine, TeletypeBannerIsBlueBelowTheText) {
    m.state.print_delay = 1;
    teletype_print(m.devices, 'H');
    const QImage picture = platform.picture(m.panel.windows.display);
    int blue = 0, black_in_banner = 0;
    const int width = platform.metrics().horizontalAdvance(QStringLiteral("*** TTY MODE ***"));
    for (int y = 299; y < 299 + platform.metrics().height(); ++y) {
        for (int x = 400; x < 400 + width; ++x) {
            const QColor c(picture.pixel(x, y));
            if (c.blue() > 200 && c.red() < 100 && c.green() < 100) ++blue;
            if (qGray(picture.pixel(x, y)) < 100 && c.blue() < 100) ++black_in_banner;
        }
    }
    EXPECT_GT(blue, 20) << "the banner is drawn in blue at (400, 299)";
    EXPECT_EQ(black_in_banner, 0);
    EXPECT_FALSE(has_ink(picture, QRect(0, 299, 399, 14))) << "nothing else on the banner's line";
    EXPECT_TRUE(has_ink(picture, QRect(0, 0, 20, 14)))
        << "the character itself, in black, at (0, 0)";
}

}  // namespace
}  // namespace h112::test
