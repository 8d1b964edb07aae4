// The video display: the 64 x 20 cell grid, the wrap after column 63, the
// bottom row that is written over instead of scrolling, the three control
// codes, and how it shares the DisplayWindow with the teletype.
#include "devices/video_display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "devices/teletype.h"
#include "test_machine.h"

namespace h112 {
namespace {

using test::TestMachine;

constexpr int32_t kBannerX = 400, kBannerY = 299;

struct Screen : TestMachine {
    Screen() { s.print_delay = 1; }

    void write(const std::string& text) {
        for (char c : text) display_write(m.devices, static_cast<unsigned char>(c));
    }
    // The glyph drawn in cell (column, row), or ' ' for none.
    char cell(int32_t column, int32_t row) const {
        const auto g = platform.glyph_at(display(), column * 15, row * 15);
        return g ? g->c : ' ';
    }
    bool drawn_at(int32_t x, int32_t y) const {
        return platform.glyph_at(display(), x, y).has_value();
    }
    const DisplayText& d() const { return m.devices.display; }
};

TEST(VideoDisplay, CharactersGoCellByCellAndWrapAfterColumn63) {
    Screen t;
    t.write("HI");
    EXPECT_EQ(t.cell(0, 0), 'H');
    EXPECT_EQ(t.cell(1, 0), 'I');
    EXPECT_EQ(t.d().cursor_x, 30);

    t.write(std::string(61, '-'));
    EXPECT_EQ(t.d().cursor_x, 945);
    t.write("Z");  // the 64th character
    EXPECT_EQ(t.cell(63, 0), 'Z');
    EXPECT_EQ(t.d().cursor_x, 0);
    EXPECT_EQ(t.d().cursor_y, 15);
    EXPECT_EQ(t.d().cursor_line, 1);
    EXPECT_EQ(t.d().display_lines[0], "HI" + std::string(61, '-') + "Z")
        << "no line end for a wrap";
    t.write("Q");
    EXPECT_EQ(t.cell(0, 1), 'Q');
}

TEST(VideoDisplay, CarriageReturnIsKeptAndMovesToTheNextRow) {
    Screen t;
    t.write("AB\r");
    EXPECT_EQ(t.d().display_lines[0], "AB\r");
    EXPECT_EQ(t.d().cursor_x, 0);
    EXPECT_EQ(t.d().cursor_line, 1);
    display_write(t.m.devices, 0303);  // only the low seven bits: C
    EXPECT_EQ(t.cell(0, 1), 'C');
}

TEST(VideoDisplay, CodeZeroMovesOnlyTheCursorAndOtherCodesAreDrawn) {
    Screen t;
    t.write(std::string("A\0B\n", 4));
    EXPECT_EQ(t.cell(0, 0), 'A');
    EXPECT_EQ(t.cell(1, 0), ' ');
    EXPECT_EQ(t.cell(2, 0), 'B');
    EXPECT_EQ(t.cell(3, 0), '\n') << "a line feed is a character in its cell";
    EXPECT_EQ(t.d().display_lines[0], "AB\n");
    EXPECT_EQ(t.d().cursor_x, 60);
    EXPECT_EQ(t.d().cursor_line, 0);
}

TEST(VideoDisplay, TheBottomRowIsWrittenOverAndNothingScrolls) {
    // "bottom" and 58 more characters fill the row to column 63.
    for (const std::string& ending : {std::string("\r"), std::string(58, 'x')}) {
        SCOPED_TRACE(ending.size() == 1 ? "carriage return" : "wrap");
        Screen t;
        t.write("top\r");
        t.write(std::string(18, '\r'));
        t.write("bottom");
        ASSERT_EQ(t.d().cursor_line, 19);
        t.write(ending);
        EXPECT_EQ(t.d().cursor_x, 0);
        EXPECT_EQ(t.d().cursor_y, 285);
        EXPECT_EQ(t.d().cursor_line, 19);
        EXPECT_EQ(t.d().display_lines[19], "") << "the row's text is forgotten";
        EXPECT_EQ(t.d().display_lines[0], "top\r");
        EXPECT_EQ(t.cell(0, 0), 't') << "nothing moved up";
        t.write("N");
        EXPECT_EQ(t.cell(0, 19), 'N');
        EXPECT_EQ(t.cell(1, 19), 'o') << "the old characters stay";
    }
}

TEST(VideoDisplay, HomeForgetsTheTextButLeavesThePicture) {
    Screen t;
    t.write("ab\rcd");
    display_control(t.m.devices, kDisplayHome);
    for (const std::string& line : t.d().display_lines) EXPECT_EQ(line, "");
    EXPECT_EQ(t.d().cursor_x, 0);
    EXPECT_EQ(t.d().cursor_y, 0);
    EXPECT_EQ(t.d().cursor_line, 0);
    t.write("HI");
    EXPECT_EQ(t.cell(0, 0), 'H');
    EXPECT_EQ(t.cell(1, 0), 'I');
    EXPECT_EQ(t.cell(0, 1), 'c') << "the picture is not touched";
    EXPECT_EQ(t.d().display_lines[0], "HI");
}

TEST(VideoDisplay, CursorRightDrawsNothingAndWrapsWithALineEnd) {
    Screen t;
    t.write("AB");
    display_write(t.m.devices, 0);  // code 0 also moves on over a cell
    t.write(std::string(60, '.'));
    ASSERT_EQ(t.d().cursor_x, 945);
    display_control(t.m.devices, kDisplayCursorRight);
    EXPECT_EQ(t.cell(63, 0), ' ');
    EXPECT_EQ(t.d().display_lines[0], "AB" + std::string(60, '.') + " \r");
    EXPECT_EQ(t.d().cursor_x, 0);
    EXPECT_EQ(t.d().cursor_line, 1);

    t.write("Q");
    display_control(t.m.devices, kDisplayCursorRight);
    t.write("R");
    EXPECT_EQ(t.d().display_lines[1], "Q R");
    EXPECT_EQ(t.cell(1, 1), ' ');
    EXPECT_EQ(t.cell(2, 1), 'R');
}

TEST(VideoDisplay, OtherControlCodesDoNothing) {
    for (int32_t code : {023, 027, 030, 037, 060, 077}) {
        SCOPED_TRACE(code);
        Screen t;
        t.write("A");
        display_control(t.m.devices, code);
        EXPECT_EQ(t.d().display_lines[0], "A");
        EXPECT_EQ(t.d().cursor_x, 15);
        EXPECT_EQ(t.cell(0, 0), 'A');
    }
}

TEST(VideoDisplay, ClearWhitensTheWholeWindowBannerIncluded) {
    Screen t;
    teletype_print(t.m.devices, 'T');  // draws the banner too
    t.write("\r");
    t.write(std::string(18, '\r'));
    t.write(std::string(63, 'w'));  // up to (945, 285)
    ASSERT_TRUE(t.drawn_at(kBannerX, kBannerY));
    ASSERT_TRUE(t.drawn_at(930, 285));

    display_control(t.m.devices, kDisplayClear);
    EXPECT_EQ(t.platform.window(t.display())->picture.size(), 0u) << "nothing left anywhere";
    for (const std::string& line : t.d().display_lines) EXPECT_EQ(line, "");
    EXPECT_EQ(t.d().cursor_x, 0);
    EXPECT_EQ(t.d().cursor_y, 0);
    EXPECT_EQ(t.d().cursor_line, 0);

    teletype_print(t.m.devices, 'U');  // the cursor is at the left edge: the banner again
    EXPECT_TRUE(t.drawn_at(kBannerX, kBannerY));
    EXPECT_EQ(t.cell(0, 0), 'U');
}

// Both devices write the same line: the teletype redraws it from the left
// edge in the font's spacing, video characters included, and leaves the
// banner out while the video cursor stands along the row.
TEST(VideoDisplay, SharesTheCurrentLineWithTheTeletype) {
    Screen t;
    teletype_print(t.m.devices, 'A');
    t.write("BC");  // from the left edge, where the teletype left the cursor
    EXPECT_EQ(t.cell(0, 0), 'B');
    EXPECT_EQ(t.cell(1, 0), 'C');
    teletype_print(t.m.devices, 'D');
    EXPECT_EQ(t.platform.text_at(t.display(), 0, 0), "ABCD");
    EXPECT_EQ(t.d().cursor_x, 30) << "the teletype does not move the video cursor";

    display_clear(t.m.devices);
    t.write("E");
    teletype_print(t.m.devices, 'F');
    EXPECT_FALSE(t.drawn_at(kBannerX, kBannerY));
    teletype_print(t.m.devices, 13);  // a teletype line end brings the video cursor home too
    EXPECT_EQ(t.d().display_lines[0], "EF\r");
    t.write("G");
    EXPECT_EQ(t.cell(0, 1), 'G');
    EXPECT_EQ(t.d().cursor_line, 1);
}

}  // namespace
}  // namespace h112
