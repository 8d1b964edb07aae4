// The teletype's current line drawn by its end: two machines print the same
// characters, one drawing every text whole, the other drawing only what a
// text adds to the one shown at its place, and their DisplayWindows must
// be the same pixel for pixel after every stretch of printing.
#include <cstdint>
#include <random>
#include <string>

#include "devices/teletype.h"
#include "devices/video_display.h"
#include "qt_fixture.h"

namespace h112::test {
namespace {

struct Printer {
    explicit Printer(bool by_the_end) {
        platform.set_tail_drawing(by_the_end);
        create_windows(m.panel);
        m.state.print_delay = 0;
    }
    QImage picture() const { return platform.picture(m.panel.windows.display); }

    QtPlatform platform;
    Machine m{platform};
};

// What the machines are made to do: a teletype character, or the video
// display's writing in between.
struct Step {
    enum Kind : uint8_t { Print, Write, Control, Clear } kind = Print;
    int32_t code = 0;
};

class TailDrawing : public testing::Test {
  protected:
    Printer whole{false};
    Printer by_end{true};
    int64_t steps = 0;

    void apply(Printer& p, const Step& step) {
        switch (step.kind) {
            case Step::Print: teletype_print(p.m.devices, step.code); break;
            case Step::Write: display_write(p.m.devices, step.code); break;
            case Step::Control: display_control(p.m.devices, step.code); break;
            case Step::Clear: display_clear(p.m.devices); break;
        }
    }

    void both(const Step& step) {
        apply(whole, step);
        apply(by_end, step);
        ++steps;
    }

    void print(const std::string& text) {
        for (char c : text) both({Step::Print, static_cast<unsigned char>(c)});
    }

    // The first pixel in which the two pictures differ, or "" when none does.
    std::string difference() const {
        const QImage a = whole.picture(), b = by_end.picture();
        if (a.size() != b.size()) return "the pictures differ in size";
        for (int y = 0; y < a.height(); ++y) {
            const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x) {
                if (ra[x] != rb[x])
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                           ") after step " + std::to_string(steps);
            }
        }
        return {};
    }
};

TEST_F(TailDrawing, TrickyLinesLookAsIfDrawnWhole) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"kerned pairs", "AVAWAT To Yo LT P. F, r. Ty Va"},
        {"ligatures", "fifl ffi offer fjord ff f. fi!"},
        {"overhanging glyphs", "//\\\\__TTYYVVKKff jj JJ _j T_ /A"},
        {"narrow glyphs", "il.i'l:|!;ii,,ll  i  l.!:'"},
        {"control codes", std::string("A\tB\tC\nD\001E\177F\033[G\010H\014I\013J")},
        {"a line past 254 characters", std::string(300, 'W')},
        {"the same line again and again", std::string(260, 'f')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        print(c.text);
        EXPECT_EQ(difference(), "");
        print("\r");
    }
}

// Random characters of every code 1 to 127, in lines short and long, with
// carriage returns that scroll the page and the video display writing
// into the lines in between.
TEST_F(TailDrawing, RandomPrintingLooksAsIfDrawnWhole) {
    std::mt19937 random(0112);
    const std::string often = "ffiflAVTo.Y_j/ lW";  // the pairs the font treats specially
    const auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    const auto any_code = [&] { return std::uniform_int_distribution<int32_t>(1, 127)(random); };
    bool long_line = false;
    for (int i = 0; i < 12000; ++i) {
        if (i % 600 == 0) long_line = chance(30);
        if (!long_line && chance(3)) {
            both({Step::Print, 13});
        } else if (chance(2)) {
            both({Step::Write, any_code()});
        } else if (chance(1)) {
            both({Step::Control, chance(90) ? kDisplayCursorRight : kDisplayHome});
        } else if (i % 5000 == 4999) {
            both({Step::Clear});
        } else if (chance(30)) {
            const auto k = std::uniform_int_distribution<size_t>(0, often.size() - 1)(random);
            both({Step::Print, static_cast<unsigned char>(often[k])});
        } else if (chance(90)) {
            both({Step::Print, std::uniform_int_distribution<int32_t>(32, 126)(random)});
        } else {
            both({Step::Print, any_code()});
        }
        if (i % 100 == 99) {
            const std::string differs = difference();
            ASSERT_EQ(differs, "");
        }
    }
    EXPECT_EQ(difference(), "");
    EXPECT_GT(by_end.platform.texts_drawn_by_their_end(), 3000)
        << "characters are drawn by the line's end";
    EXPECT_GT(by_end.platform.texts_copied(), 500) << "the lines that scroll are copied";
    EXPECT_EQ(whole.platform.texts_drawn_by_their_end() + whole.platform.texts_copied(), 0);
}

}  // namespace
}  // namespace h112::test
