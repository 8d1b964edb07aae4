// The I/O group word by word: which devices each word drives, in which
// order, and whether it skips the next word; then the skip at the bank
// boundary and the end of memory.
#include "devices/io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/instructions.h"
#include "devices/keyboard.h"
#include "devices/paste.h"
#include "devices/teletype.h"
#include "temp_dir.h"
#include "test_machine.h"

namespace h112 {
namespace {

using test::TempDir;
using test::TestMachine;

constexpr int32_t kAt = 0200;
constexpr int32_t kLetterA = 0101;

// A machine whose teletype prints at once and whose printed characters are
// collected, with a tape open for writing and a mark on display line 0.
struct IoMachine {
    TempDir dir{"h112-io"};
    TestMachine t;
    std::string printed;

    IoMachine() {
        t.s.print_delay = 1;
        t.m.devices.printer_output = [this](int32_t c) { printed += static_cast<char>(c); };
        t.m.devices.cassette.cassette_name = dir.path("tape");
        t.m.word_file.open(dir.path("tape.112"), FileMode::Write);
        t.m.devices.display.display_lines[0] = "X";
    }

    // Executes `word` at kAt with A = 0101 and says whether it skipped.
    bool execute(int32_t word) {
        t.load(kAt, {word});
        t.s.P = kAt;
        t.s.A = kLetterA;
        step(t.m.state, t.m);
        EXPECT_TRUE(t.s.P == kAt + 1 || t.s.P == kAt + 2) << "P " << t.s.P;
        return t.s.P == kAt + 2;
    }

    std::string tape() {
        t.m.word_file.close();
        return dir.contents("tape.112");
    }
};

struct Row {
    int32_t word;
    bool skips;
    std::string printed = "";   // on the teletype
    std::string tape = "";      // written to the open tape
    std::string display = "X";  // display line 0 afterwards
    int32_t A = kLetterA;
};

TEST(Io, EveryGroupAndDeviceCode) {
    const std::vector<Row> rows = {
        // Input group: the two keyboards and the tape read; nothing waiting.
        {04000, true},
        {04001, false},
        {04020, false},
        {04010, false, "", "", "X", 0},  // a tape opened for writing stands at its end
        {04002, true},
        {04011, true},
        {04021, true},
        {04077, true},
        // Sense group: only the codes with the bit 010 test anything.
        {04100, true},
        {04101, true},
        {04110, true},  // a fresh cassette is marked
        {04111, true},  // the open tape's file exists; the test closes it
        {04112, true},
        {04130, true},
        {04177, true},
        // Output group: the teletype needs 02 itself; 010 and 020 are bits.
        {04200, true},
        {04201, true},
        {04202, true, "A", "", "XA"},  // the paper is the display's line
        {04203, true},
        {04207, true},
        {04210, true, "", " 65 "},
        {04217, true, "", " 65 "},
        {04220, true, "", "", "XA"},
        {04222, true, "", "", "XA"},
        {04230, true, "", " 65 ", "XA"},
        {04232, true, "", " 65 ", "XA"},
        {04240, true},
        {04242, true},
        {04250, true, "", " 65 "},
        {04262, true, "", "", "XA"},
        {04277, true, "", " 65 ", "XA"},
        // Control group: never skips; 020 and 021 forget the display's text.
        {04300, false},
        {04302, false},
        {04313, false},
        {04320, false, "", "", ""},
        {04321, false, "", "", ""},
        {04322, false, "", "", "X "},
        {04323, false},
        {04340, false},
        {04377, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "word 0" << std::oct << r.word);
        IoMachine io;
        EXPECT_EQ(io.execute(r.word), r.skips);
        EXPECT_EQ(io.t.s.A, r.A);
        EXPECT_EQ(io.printed, r.printed);
        EXPECT_EQ(io.t.m.devices.display.display_lines[0], r.display);
        EXPECT_EQ(io.tape(), r.tape);
    }
}

// The tape's and the display's control codes act on their whole value:
// only 012 closes the tape, and a word with the bit 010 or 020 but no code
// of its own leaves the tape open and the display as it was.
TEST(Io, ControlCodesActOnWholeValues) {
    for (int32_t word : {04313, 04317, 04330, 04331, 04332, 04337, 04360}) {
        SCOPED_TRACE(testing::Message() << "word 0" << std::oct << word);
        IoMachine io;
        io.execute(word);
        EXPECT_TRUE(io.t.m.word_file.is_open());
        EXPECT_EQ(io.t.m.devices.display.display_lines[0], "X");
    }
    IoMachine io;
    io.execute(04312);
    EXPECT_FALSE(io.t.m.word_file.is_open());
}

// A keyboard read that finds a character delivers it, echoes it and skips.
TEST(Io, KeyboardReadSkipsWhenACharacterWasDelivered) {
    IoMachine io;
    keyboard_input(io.t.m.devices, 'q');
    EXPECT_TRUE(io.execute(04001));
    EXPECT_EQ(io.t.s.A, 0321);
    EXPECT_EQ(io.printed, "Q");
}

struct WrapRow {
    int32_t at;
    int32_t word;
    int32_t P;
    int32_t bank;
};

TEST(Io, SkipWrapsAtTheBankAndAtTheEndOfMemory) {
    const std::vector<WrapRow> rows = {
        {8190, 04000, 0, 0},     // the skip reaches 8192
        {4094, 04000, 4096, 1},  // the skip reaches the upper bank
        {8191, 04000, 1, 0},     // the fetch had already wrapped P to 0
        {8191, 04300, 0, 0},    {4095, 04300, 4096, 1}, {4093, 04201, 4095, 0},
    };
    for (const WrapRow& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "word 0" << std::oct << r.word << " at " << std::dec << r.at);
        TestMachine t;
        t.load(r.at, {r.word});
        t.s.P = r.at;
        step(t.m.state, t.m);
        EXPECT_EQ(t.s.P, r.P);
        EXPECT_EQ(t.s.upper_bank, r.bank);
    }
}

}  // namespace
}  // namespace h112
