// The headless backend's retained picture: a text that adds to the one
// drawn last at its place is drawn by its end, and the picture is always
// what drawing every text whole would have left.
#include "platform/headless/headless_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace h112 {
namespace {

struct Drawing {
    int32_t x, y;
    std::string text;  // drawn in `color`; empty: `blanks` blanks instead
    Rgb color = kBlack;
    int32_t blanks = 0;
};

TEST(HeadlessPicture, ATextAddedToShowsAsIfDrawnWhole) {
    struct Case {
        const char* name;
        std::vector<Drawing> drawings;
        std::string row0, row10;   // what the rows at y = 0 and 10 (whose cells overlap) show
        Rgb first_color = kBlack;  // of the glyph at (0, 0)
        std::string row15 = "";    // and the row below, whose cells do not
    };
    const Case cases[] = {
        {"a character at a time", {{0, 0, "A"}, {0, 0, "AB"}, {0, 0, "ABC"}}, "ABC", ""},
        {"with blanks in it", {{0, 0, "A B"}, {0, 0, "A BC"}, {0, 0, "A BC "}}, "A BC", ""},
        {"after blanks over part of it",
         {{0, 0, "AB"}, {8, 0, "", kBlack, 1}, {0, 0, "ABC"}},
         "ABC",
         ""},
        {"the same text again after blanks over part of it",
         {{0, 0, "ABC"}, {8, 0, "", kBlack, 1}, {0, 0, "ABC"}},
         "ABC",
         ""},
        {"after a text on a row that overlaps it",
         {{0, 0, "AB"}, {4, 10, "X"}, {0, 0, "ABC"}},
         "ABC",
         ""},
        {"in another colour", {{0, 0, "AB"}, {0, 0, "ABC", kBlue}}, "ABC", "", kBlue},
        {"from another place", {{0, 0, "AB"}, {8, 0, "ABC"}}, "AABC", ""},
        {"another row's text added to in between",
         {{0, 0, "AB"}, {0, 15, "XY"}, {0, 0, "ABC"}, {0, 15, "XYZ"}},
         "ABC",
         "",
         kBlack,
         "XYZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessPlatform p;
        const WindowId w = p.open_window({"paper", 0, 0, 400, 100}, nullptr);
        for (const Drawing& d : c.drawings) {
            if (d.text.empty())
                p.draw_blanks(w, d.x, d.y, d.blanks);
            else
                p.draw_text(w, d.x, d.y, d.text, d.color);
        }
        EXPECT_EQ(p.row_text(w, 0), c.row0);
        EXPECT_EQ(p.row_text(w, 10), c.row10);
        EXPECT_EQ(p.row_text(w, 15), c.row15);
        ASSERT_TRUE(p.glyph_at(w, 0, 0).has_value());
        EXPECT_EQ(p.glyph_at(w, 0, 0)->color, c.first_color);
    }
}

}  // namespace
}  // namespace h112
