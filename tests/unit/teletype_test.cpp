// The teletype: what the program reads for each key, the type-ahead rules,
// the printer's text model and what it draws on the DisplayWindow, and
// pasted text typed at the pace the program reads it.
#include "devices/teletype.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cpu/instructions.h"
#include "devices/keyboard.h"
#include "devices/paste.h"
#include "devices/video_display.h"
#include "test_machine.h"

namespace h112 {
namespace {

using test::TestMachine;

// Enter as a character event carries 13, which is 015 in octal. The keyboard delivers it to the
// program as 0215, the same code with bit 0200 set.
constexpr int32_t kEnter = 13;
// Text lines stand 15 apart, from y = 0 to y = 285, so at 299 the banner has a row to itself and
// never mixes with a line read by row().
constexpr int32_t kBannerX = 400, kBannerY = 299;
const std::string kBannerRow =
    std::string(kBannerX / HeadlessPlatform::kBlankWidth, ' ') + "*** TTY MODE ***";

// The fixture joins the three ends of the teletype: keys go in as window events, read() takes them
// out as the program would, and `printed` collects what reaches the printer. Reads consume input,
// so the order of calls within a test matters.
struct Teletype : TestMachine {
    std::string printed;  // what the printer received, 7-bit codes

    Teletype() {
        s.print_delay = 1;
        // The callback keeps `this`, so a Teletype has to stay where it was built; a copy would
        // still append to the first object's `printed`.
        m.devices.printer_output = [this](int32_t c) { printed += static_cast<char>(c); };
    }

    // Keys typed into the DisplayWindow, delivered as the window system would.
    void keys(const std::vector<int32_t>& codes) {
        // Posting only queues the events; they reach the keyboard in poll_events, so all codes are
        // queued first and then delivered in one go, in order.
        for (int32_t k : codes) platform.post(display(), {EventKind::Char, k});
        platform.poll_events();
    }
    void type(const std::string& keys) {
        for (char c : keys) platform.post(display(), {EventKind::Char, c});
        platform.poll_events();
    }

    // One read of `device`: the value delivered, or nothing (A must then be
    // left as it was).
    std::optional<int32_t> read(int32_t device = kPlainKeyboard) {
        // No key delivers a negative value, so -7 still standing in A after the call proves that
        // the read did not touch it.
        s.A = -7;
        if (keyboard_read(m.devices, device)) return s.A;
        EXPECT_EQ(s.A, -7) << "a read that delivers nothing leaves A";
        return std::nullopt;
    }

    // Every value the program can read now, one read after another.
    std::vector<int32_t> read_all(int32_t device = kPlainKeyboard) {
        // The loop ends at the first read that delivers nothing, not at a value of zero. Each read
        // may also bring in the next pasted character, so a whole paste comes out in one call.
        std::vector<int32_t> got;
        while (auto a = read(device)) got.push_back(*a);
        return got;
    }

    std::string row(int32_t y) const { return platform.row_text(display(), y); }
    bool banner_shown() const { return row(kBannerY) == kBannerRow; }

    // Every glyph of the DisplayWindow with its place and colour.
    std::string picture() const {
        // Each glyph becomes "y,x", its character, and a "b" if blue: a black A at the origin
        // gives "0,0A " and the banner's first star "299,400*b ". Equal strings therefore mean
        // equal pictures.
        std::string all;
        for (const auto& [y, cells] : platform.window(display())->picture)
            for (const auto& [x, g] : cells)
                all += std::to_string(y) + "," + std::to_string(x) + g.c +
                       (g.color == kBlue ? "b " : " ");
        return all;
    }
};

// --- The keyboard -------------------------------------------------------------------

struct KeyRow {
    const char* name;
    int32_t key;
    // Letters arrive with their case swapped: 'a' (0141) is read as 0101 and 'A' (0101) as 0141.
    // Digits, space and tilde keep their code.
    int32_t plain;     // device 020
    // Letters of either case arrive as capitals, and every code has bit 0200 set: 'a' becomes 0101
    // + 0200 = 0301, and '7' becomes 067 + 0200 = 0267.
    int32_t teletype;  // device 01
    std::string echo;  // what device 01 prints
};

TEST(Keyboard, WhatTheProgramReceivesForEachKey) {
    const std::vector<KeyRow> rows = {
        {"a without Shift", 'a', 0101, 0301, "A"},
        {"Shift + a", 'A', 0141, 0301, "A"},
        {"z without Shift", 'z', 0132, 0332, "Z"},
        {"Shift + z", 'Z', 0172, 0332, "Z"},
        {"7", '7', 067, 0267, "7"},
        {"space", ' ', 040, 0240, " "},
        {"tilde", '~', 0176, 0376, "~"},
        {"Enter", kEnter, 0215, 0215, "\r"},
    };
    for (const KeyRow& r : rows) {
        SCOPED_TRACE(r.name);
        // A read uses up the key, so each device gets a machine of its own. The second read on
        // each must then find nothing.
        Teletype plain;
        plain.keys({r.key});
        EXPECT_EQ(plain.read(kPlainKeyboard), r.plain);
        EXPECT_EQ(plain.printed, "") << "device 020 does not echo";
        EXPECT_EQ(plain.read(kPlainKeyboard), std::nullopt);

        Teletype teletype;
        teletype.keys({r.key});
        EXPECT_EQ(teletype.read(kTeletypeKeyboard), r.teletype);
        EXPECT_EQ(teletype.printed, r.echo);
        EXPECT_EQ(teletype.read(kTeletypeKeyboard), std::nullopt);
    }
}

TEST(Keyboard, CharactersAreReadInOrderThenNothing) {
    Teletype t;
    EXPECT_EQ(t.read(), std::nullopt);
    t.type("hi 5");
    EXPECT_EQ(t.read_all(), (std::vector<int32_t>{'H', 'I', ' ', '5'}));
    EXPECT_EQ(t.read(), std::nullopt);
    t.type("x");  // the line is fully read: a new key follows the old ones
    EXPECT_EQ(t.read_all(), (std::vector<int32_t>{'X'}));
}

TEST(Keyboard, OnlyEnterAndPrintableCodesAreTaken) {
    Teletype t;
    // Codes above 127 must be refused as they stand, not cut to seven bits first: 200 would turn
    // into 72, an 'H', and 0x263A into 0x3A, a colon.
    t.keys({8, 9, 27, 10, 0, 31, 127, 128, 200, 0x263A, -1, 'q'});
    EXPECT_EQ(t.m.devices.keyboard.input_line, "Q");
}

TEST(Keyboard, EnterDiscardsWhatWasNotReadAndKeysWaitForItsCarriageReturn) {
    Teletype t;
    t.type("ab");
    EXPECT_EQ(t.read(), 'A');
    t.keys({kEnter});
    t.type("cd");  // lost: a carriage return waits
    // This second Enter comes while the first carriage return is still unread. The two do not add
    // up: the program reads a single 0215.
    t.keys({kEnter});
    EXPECT_EQ(t.read_all(), (std::vector<int32_t>{0215}));
    t.type("e");  // after the carriage return has been read, typing works again
    EXPECT_EQ(t.read_all(), (std::vector<int32_t>{'E'}));
}

TEST(Keyboard, TheLineHoldsAtMost254Characters) {
    Teletype t;
    // The limit counts the characters stored, not those still unread. Reading all 254 therefore
    // makes no room, and only Enter starts a new line.
    t.type(std::string(300, 'k'));
    EXPECT_EQ(t.m.devices.keyboard.input_line, std::string(254, 'K'));
    EXPECT_EQ(t.read_all().size(), 254u);
    t.type("m");  // read or not, the line stays full until Enter
    EXPECT_EQ(t.read(), std::nullopt);
    t.keys({kEnter});
    EXPECT_EQ(t.read_all(), (std::vector<int32_t>{0215}));
    t.type("n");
    EXPECT_EQ(t.read_all(), (std::vector<int32_t>{'N'}));
}

TEST(Keyboard, ReadPositionNeverStandsBeyondTheLine) {
    Teletype t;
    t.m.devices.keyboard.read_pos = 5;  // further than the empty line holds
    t.type("w");
    // The position is brought back to the line's new length, 1, not to 0. The 'W' just typed thus
    // counts as already read, and the next read delivers nothing.
    EXPECT_EQ(t.m.devices.keyboard.read_pos, 1);
    EXPECT_EQ(t.read(), std::nullopt);
}

TEST(Keyboard, ResetEmptiesTheLineButKeepsAWaitingCarriageReturn) {
    Teletype t;
    t.type("ab");
    EXPECT_EQ(t.read(), 'A');
    keyboard_reset(t.m.devices);
    EXPECT_EQ(t.m.devices.keyboard.input_line, "");
    EXPECT_EQ(t.m.devices.keyboard.read_pos, 0);
    EXPECT_EQ(t.read(), std::nullopt);

    t.keys({kEnter});
    keyboard_reset(t.m.devices);
    EXPECT_EQ(t.read_all(), (std::vector<int32_t>{0215}));
}

TEST(Keyboard, BothWindowsTypeAndOtherEventsDoNot) {
    Teletype t;
    t.platform.set_focus(t.panel());
    t.platform.type_text("p");
    t.platform.set_focus(t.display());
    t.platform.type_text("d");
    // Both events carry a number that would be a printable character, 'X' and 60 ('<'), so a
    // handler that ignored the kind of event would add them to the line.
    t.platform.post(t.display(), {EventKind::KeyDown, 'X'});
    t.platform.post(t.display(), {EventKind::MenuPick, 60});
    t.platform.poll_events();
    EXPECT_EQ(t.read_all(), (std::vector<int32_t>{'P', 'D'}));

    t.m.event_loop_active = 1;
    t.platform.post(t.display(), {EventKind::Close});
    t.platform.poll_events();
    EXPECT_EQ(t.m.event_loop_active, 0);
}

// --- The printer ----------------------------------------------------------------------

TEST(Printer, DrawsTheBlueBannerAndRedrawsTheLine) {
    Teletype t;
    // 0310 is 0200 + 0110, and 0110 is 'H'.
    teletype_print(t.m.devices, 0310);  // only the low seven bits count
    teletype_print(t.m.devices, 'I');
    EXPECT_EQ(t.row(0), "HI");
    EXPECT_EQ(t.m.devices.display.display_lines[0], "HI");
    EXPECT_TRUE(t.banner_shown());
    auto star = t.platform.glyph_at(t.display(), kBannerX, kBannerY);
    ASSERT_TRUE(star.has_value());
    EXPECT_EQ(star->c, '*');
    EXPECT_EQ(star->color, kBlue);
    EXPECT_EQ(t.platform.glyph_at(t.display(), 0, 0)->color, kBlack);
    EXPECT_EQ(t.printed, "HI");
}

TEST(Printer, TheBannerWaitsWhileTheDisplayCursorIsAlongTheRow) {
    Teletype t;
    // Each character written by the video display moves its cursor 15 to the right, so six leave
    // it at 90. The teletype draws its banner only with that cursor at the left edge.
    for (char c : std::string("ABCDEF")) display_write(t.m.devices, c);
    ASSERT_EQ(t.m.devices.display.cursor_x, 90);
    teletype_print(t.m.devices, 'G');
    EXPECT_FALSE(t.platform.glyph_at(t.display(), kBannerX, kBannerY).has_value());
    EXPECT_EQ(t.platform.text_at(t.display(), 0, 0), "ABCDEFG") << "redrawn in the font's spacing";
    teletype_print(t.m.devices, kEnter);  // back to the left edge: the banner returns
    EXPECT_EQ(t.m.devices.display.cursor_x, 0);
    teletype_print(t.m.devices, 'H');
    EXPECT_TRUE(t.banner_shown());
}

TEST(Printer, CarriageReturnIsStoredAndDrawsNothing) {
    Teletype t;
    teletype_print(t.m.devices, 'A');
    // The return draws the banner again in the same place and colour, so comparing whole pictures
    // shows that nothing else was added or moved.
    const std::string before = t.picture();
    teletype_print(t.m.devices, 0215);
    EXPECT_EQ(t.picture(), before) << "only the banner, drawn again";
    EXPECT_EQ(t.m.devices.display.display_lines[0], "A\r");
    EXPECT_EQ(t.m.devices.display.cursor_line, 1);
    EXPECT_EQ(t.m.devices.display.cursor_y, 15);
    teletype_print(t.m.devices, 'B');
    EXPECT_EQ(t.row(15), "B");
    EXPECT_EQ(t.printed, "A\rB");
}

TEST(Printer, OtherCodesAreKeptInTheLine) {
    Teletype t;
    teletype_print(t.m.devices, 'A');
    teletype_print(t.m.devices, 10);  // a line feed stays on the line
    teletype_print(t.m.devices, 0);
    teletype_print(t.m.devices, 0200);  // both add nothing, but still redraw
    teletype_print(t.m.devices, 'B');
    EXPECT_EQ(t.m.devices.display.display_lines[0], "A\nB");
    EXPECT_EQ(t.m.devices.display.cursor_line, 0);
    EXPECT_EQ(t.row(0), "A\nB");
    // The length is given because the text holds two zero codes; without it the string would end
    // at the first. The printer receives these codes although the line does not keep them.
    EXPECT_EQ(t.printed, std::string("A\n\0\0B", 5));
}

TEST(Printer, ALineKeeps254CharactersAndIsRedrawnForEachOne) {
    Teletype t;
    // All 300 codes reach the printer output, but 46 of them find no place in the line or on the
    // screen.
    for (int i = 0; i < 300; ++i) teletype_print(t.m.devices, 'a' + i % 26);
    EXPECT_EQ(t.m.devices.display.display_lines[0].size(), 254u);
    EXPECT_EQ(t.row(0), t.m.devices.display.display_lines[0]);
    EXPECT_EQ(t.printed.size(), 300u);
}

TEST(Printer, ACarriageReturnOnTheLastLineScrollsThePage) {
    Teletype t;
    for (char c = 'A'; c < 'A' + 20; ++c) {  // lines 0 to 19 hold A to T
        teletype_print(t.m.devices, c);
        if (c != 'T') teletype_print(t.m.devices, kEnter);
    }
    ASSERT_EQ(t.m.devices.display.cursor_line, 19);
    ASSERT_EQ(t.row(285), "T");

    teletype_print(t.m.devices, kEnter);
    // This is a reference to the live display text, taken after the return, so the checks below
    // see the scrolled page.
    const DisplayText& d = t.m.devices.display;
    EXPECT_EQ(d.cursor_line, 19);
    EXPECT_EQ(d.cursor_y, 285);
    EXPECT_EQ(d.cursor_x, 0);
    EXPECT_EQ(d.display_lines[0], "B\r");
    EXPECT_EQ(d.display_lines[17], "S\r");
    EXPECT_EQ(d.display_lines[18], "T") << "no line end is kept for the scrolling return";
    EXPECT_EQ(d.display_lines[19], "");
    EXPECT_EQ(t.row(0), "B\r");
    EXPECT_EQ(t.row(270), "T");
    EXPECT_EQ(t.row(285), "");
    // The banner is not carried up with the text: after the scroll it stands at its own row again.
    EXPECT_TRUE(t.banner_shown());

    teletype_print(t.m.devices, 'U');
    EXPECT_EQ(t.row(285), "U");
}

TEST(Printer, KeysTypedDuringThePrinterDelayAreTakenBeforeItEnds) {
    Teletype t;
    // The key is posted without poll_events, so only teletype_print itself can deliver it, by
    // handling events during its delay.
    t.platform.post(t.display(), {EventKind::Char, 'k'});
    teletype_print(t.m.devices, 'A');
    EXPECT_EQ(t.m.devices.keyboard.input_line, "K");
}

// --- Paste ----------------------------------------------------------------------------

TEST(Paste, IsTypedAsTheProgramReadsSoNothingIsLost) {
    Teletype t;
    begin_paste(t.m.devices, "ab\ncd\n");
    // Typed all at once, Enter would have discarded "ab" and "cd".
    EXPECT_EQ(t.read_all(), (std::vector<int32_t>{'A', 'B', 0215, 'C', 'D', 0215}));
    EXPECT_EQ(t.m.devices.keyboard.paste_pending, "");
}

TEST(Paste, ThroughTheTeletypeKeyboardEchoesEveryLine) {
    Teletype t;
    begin_paste(t.m.devices, "Hi\r\nyo\r\n");
    // The values read do not matter here. Reading is what moves the paste along, and each read on
    // this device echoes its character.
    t.read_all(kTeletypeKeyboard);
    EXPECT_EQ(t.printed, "HI\rYO\r") << "CR LF is one Enter";
}

TEST(Paste, LineEndsAreEnterAndIgnoredCharactersAreSkipped) {
    Teletype t;
    // The tab, the escape and the two bytes above 127 vanish. A lone CR is one Enter and so is
    // each LF, so the two LFs in a row give two carriage returns.
    begin_paste(t.m.devices, "a\tb\rc\x1b\xc3\xa9\n\nd");
    EXPECT_EQ(t.read_all(), (std::vector<int32_t>{'A', 'B', 0215, 'C', 0215, 0215, 'D'}));
}

TEST(Paste, APasteWhileOneIsPendingIsAddedToItsEnd) {
    Teletype t;
    begin_paste(t.m.devices, "ab");
    begin_paste(t.m.devices, "cd");
    EXPECT_EQ(t.read_all(), (std::vector<int32_t>{'A', 'B', 'C', 'D'}));
}

TEST(Paste, WaitsForKeysTypedBeforeIt) {
    Teletype t;
    t.type("xy");
    // The pasted Enter would discard X and Y if it were typed at once. The paste is held back
    // until both have been read.
    begin_paste(t.m.devices, "z\n");
    EXPECT_EQ(t.read_all(), (std::vector<int32_t>{'X', 'Y', 'Z', 0215}));
}

TEST(Paste, MasterClearDropsTheRest) {
    Teletype t;
    begin_paste(t.m.devices, "abc");
    EXPECT_EQ(t.read(), 'A');
    // Unlike a carriage return that already waits, the pending paste does not survive the reset.
    keyboard_reset(t.m.devices);
    EXPECT_EQ(t.read(), std::nullopt);
    EXPECT_EQ(t.m.devices.keyboard.paste_pending, "");
}

// A program that reads slowly: it polls the keyboard only now and then,
// and the operator's paste arrives while it runs.
TEST(Paste, AProgramReadingSlowlyGetsEveryCharacter) {
    Teletype t;
    // 0200 read plain keyboard; 0201 jmp 0200; 0202 sta indirect through
    // 0207; 0203 isz 0207; 0204-0205 a pause of 4096 isz; 0206 jmp 0200.
    t.load(0200, {04020, 01600, 05207, 03207, 03210, 01604, 01600, 0300});
    t.s.P = 0200;
    t.s.running = 1;
    begin_paste(t.m.devices, "ab\ncd\n");
    // A read that delivers a character skips the jump at 0201. The character is stored through the
    // pointer at 0207, which starts at 0300 and is then raised by one, so 0306 means that all six
    // are in memory. One round takes about 8200 steps because of the pause, so six stay well below
    // 200000; the limit only keeps a failing test from running forever.
    for (int i = 0; i < 200000 && t.s.main_memory[0207] < 0306; ++i) step(t.m.state, t.m);
    EXPECT_EQ(t.s.main_memory[0300], 'A');
    EXPECT_EQ(t.s.main_memory[0301], 'B');
    EXPECT_EQ(t.s.main_memory[0302], 0215);
    EXPECT_EQ(t.s.main_memory[0303], 'C');
    EXPECT_EQ(t.s.main_memory[0304], 'D');
    EXPECT_EQ(t.s.main_memory[0305], 0215);
}

}  // namespace
}  // namespace h112
