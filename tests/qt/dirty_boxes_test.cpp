// The boxes a window repaints: one per text row drawn, never less than
// what was drawn.
#include <gtest/gtest.h>

#include <random>

#include "platform/qt/dirty_boxes.h"

namespace h112::test {
namespace {

int area(const QRegion& r) {
    int a = 0;
    for (const QRect& box : r) a += box.width() * box.height();
    return a;
}

TEST(DirtyBoxes, DrawingsOnOneRowShareABoxAndRowsApartKeepTheirOwn) {
    DirtyBoxes d;
    EXPECT_TRUE(d.empty());
    d.add({70, 20, 1000, 14});  // the lamp row's blanks
    d.add({100, 20, 12, 14});   // a lamp on it
    d.add({417, 130, 12, 14});  // a mode lamp far below
    d.add({});                  // nothing drawn
    const QRegion r = d.region();
    EXPECT_EQ(r.rectCount(), 2);
    EXPECT_EQ(area(r), 1000 * 14 + 12 * 14);  // not the rows in between
    d.clear();
    EXPECT_TRUE(d.empty());
    EXPECT_TRUE(d.region().isEmpty());
}

TEST(DirtyBoxes, EveryDrawingStaysCoveredWhenTheBoxesRunOut) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pos(0, 900), size(1, 60);
    for (int round = 0; round < 50; ++round) {
        DirtyBoxes d;
        std::vector<QRect> drawn;
        for (int i = 0; i < 30; ++i) {
            drawn.emplace_back(pos(random), pos(random), size(random), size(random));
            d.add(drawn.back());
        }
        const QRegion r = d.region();
        for (const QRect& box : drawn) EXPECT_EQ(r.intersected(box), QRegion(box)) << round;
    }
}

}  // namespace
}  // namespace h112::test
