// The panel's tape transfers: the tape image a save writes, where a load
// puts it, the end of memory, and a save that cannot write its tape.
#include "devices/cassette_transfer.h"

#include <gtest/gtest.h>

#include <string>

#include "panel/controls.h"
#include "temp_dir.h"
#include "test_machine.h"

namespace h112 {
namespace {

using test::TempDir;
using test::TestMachine;

class CassetteTransfer : public ::testing::Test {
  protected:
    TempDir dir{"cassette"};
    test::ScopedWorkingDirectory cwd{dir.dir()};
    TestMachine t;
    MachineState& s = t.s;

    // START with the panel set for a save or a load.
    void start(int32_t mode) {
        s.panel_mode = mode;
        t.platform.click(t.panel(), kStart);
        t.platform.poll_events();
    }
    void save_block(int32_t p, int32_t a) {
        s.P = p;
        s.A = a;
        start(kSaveMode);
    }
    void load_at(int32_t p) {
        s.P = p;
        start(kLoadMode);
    }
};

TEST_F(CassetteTransfer, SaveWritesTheHeaderAndTheBlock) {
    t.load(100, {7, 0, 4095});
    save_block(100, 3);
    EXPECT_EQ(dir.contents("cassette.112"), " 0  100  3  100  7  0  4095 ");
    EXPECT_EQ(s.A, 0);
    EXPECT_EQ(s.P, 100);
    EXPECT_EQ(s.panel_mode, 0);
    EXPECT_EQ(t.platform.sounds_played, std::vector<std::string>{"saved.wav"});
    EXPECT_FALSE(t.m.word_file.is_open());
}

TEST_F(CassetteTransfer, ACountOfZeroSavesAWholeBank) {
    save_block(0, 0);
    const std::string tape = dir.contents("cassette.112");
    EXPECT_TRUE(tape.starts_with(" 0  0  4096  0 "));
    EXPECT_EQ(tape.size(), 15 + 4096 * 3u);
}

TEST_F(CassetteTransfer, UpperBankBlockComesBackWhereItWas) {
    t.load(4096 + 10, {1, 2, 3});
    save_block(4096 + 10, 3);
    EXPECT_TRUE(dir.contents("cassette.112").starts_with(" 1  10  3  10 "));

    t.load(4096 + 10, {0, 0, 0});
    s.upper_bank = 0;
    load_at(0);
    EXPECT_EQ(s.P, 4096 + 10);
    EXPECT_EQ(s.upper_bank, 1);
    EXPECT_EQ(s.main_memory[4096 + 10], 1);
    EXPECT_EQ(s.main_memory[4096 + 12], 3);
    EXPECT_EQ(s.A, 0);
    EXPECT_EQ(t.platform.sounds_played.back(), "loaded.wav");

    load_at(5000);  // P in the upper bank overrides the recorded address
    EXPECT_EQ(s.P, 5000);
    EXPECT_EQ(s.main_memory[5000], 1);
    EXPECT_EQ(s.main_memory[5002], 3);
}

TEST_F(CassetteTransfer, ShortAndHeaderlessTapes) {
    dir.put("cassette.112", "");
    s.main_memory[0] = 9;
    load_at(0100);
    EXPECT_EQ(s.P, 0) << "an empty tape reads as a header of zeros";
    EXPECT_EQ(s.main_memory[0], 9);
    EXPECT_EQ(t.platform.sounds_played, std::vector<std::string>{"loaded.wav"});

    // A tape a program wrote: its first four numbers are taken as the header.
    dir.put("cassette.112", " 0  200  2  0  41  42  43 ");
    load_at(0);
    EXPECT_EQ(s.P, 200);
    EXPECT_EQ(s.main_memory[200], 41);
    EXPECT_EQ(s.main_memory[201], 42);
    EXPECT_EQ(s.main_memory[202], 0);

    // Words missing at the end load as 0.
    dir.put("cassette.112", " 0  4  3  4  5 ");
    t.load(4, {1, 1, 1});
    load_at(0);
    EXPECT_EQ(s.P, 4);
    EXPECT_EQ(s.main_memory[4], 5);
    EXPECT_EQ(s.main_memory[5], 0);
    EXPECT_EQ(s.main_memory[6], 0);
}

// Where a load puts a tape: at the address its header records whenever that
// lies in memory, whatever bank the first number names; a start outside
// memory is brought back into the recorded bank.
TEST_F(CassetteTransfer, TheRecordedStartIsKeptWhenItLiesInMemory) {
    struct Case {
        const char* header;
        int32_t start, upper_bank;
    };
    const Case cases[] = {
        // Kept as recorded.
        {" 0  200  2  0 ", 200, 0},
        {" 1  10  2  10 ", 4096 + 10, 1},
        {" 0  4200  2  0 ", 4200, 1},  // a program's tape may name the upper bank itself
        {" 0  4096  2  0 ", 4096, 1},
        {" 0  8190  2  0 ", 8190, 1},
        {" 1  4094  2  0 ", 8190, 1},
        {" 1  -1  2  0 ", 4095, 0},  // 4096 - 1 still lies in memory
        {" 2  300  2  0 ", 300, 0},  // only exactly 1 names the upper bank
        // Outside memory: the offset modulo 4096 in the recorded bank.
        {" 1  5000  2  5000 ", 4096 + 904, 1},
        {" 1  4096  2  0 ", 4096, 1},
        {" 0  8192  2  0 ", 0, 0},
        {" 0  -5  2  0 ", 4091, 0},
        {" 1  2147483647  2  0 ", 8191, 1},  // and only one word fits there
        {" 0  -2147483648  2  0 ", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        dir.put("cassette.112", std::string(c.header) + " 11  22 ");
        s.main_memory.fill(0);
        s.upper_bank = 0;
        load_at(0);
        EXPECT_EQ(s.P, c.start);
        EXPECT_EQ(s.upper_bank, c.upper_bank);
        EXPECT_EQ(s.main_memory[static_cast<size_t>(c.start)], 11);
        if (c.start < 8191) {
            EXPECT_EQ(s.main_memory[static_cast<size_t>(c.start) + 1], 22);
        }
    }
}

TEST_F(CassetteTransfer, TransfersStopAtTheEndOfMemory) {
    t.load(8190, {11, 12});
    save_block(8190, 10);
    EXPECT_EQ(dir.contents("cassette.112"), " 1  4094  2  4094  11  12 ");

    dir.put("cassette.112", " 1  4094  10  4094  1  2  3  4  5  6  7  8  9  10 ");
    s.main_memory[0] = 77;
    load_at(0);
    EXPECT_EQ(s.P, 8190);
    EXPECT_EQ(s.main_memory[8191], 2);
    EXPECT_EQ(s.main_memory[0], 77) << "nothing wraps to the start of memory";

    dir.put("cassette.112", " 0  0  -5  0  1 ");
    load_at(0);  // a negative count transfers nothing
    EXPECT_EQ(s.main_memory[0], 77);

    save_block(100, -5);  // nor does a save with A negative, whose header keeps it
    EXPECT_EQ(dir.contents("cassette.112"), " 0  100  -5  100 ");
}

TEST_F(CassetteTransfer, MissingTapeLoadsNothingAndPlaysNothing) {
    s.A = 5;
    load_at(0300);
    EXPECT_EQ(s.P, 0300);
    EXPECT_EQ(s.A, 0);
    EXPECT_EQ(s.panel_mode, 0);
    EXPECT_TRUE(t.platform.sounds_played.empty());
}

TEST_F(CassetteTransfer, ATransferLeavesNoTapeOpen) {
    dir.put("prog.112", " 1  2  3 ");
    ASSERT_TRUE(t.m.word_file.open("prog.112", FileMode::Read));
    load_at(0);  // cassette.112 is missing: the program's tape is closed all the same
    EXPECT_FALSE(t.m.word_file.is_open());
    ASSERT_TRUE(t.m.word_file.open("prog.112", FileMode::Read));
    save_block(0, 1);
    EXPECT_FALSE(t.m.word_file.is_open());
    EXPECT_EQ(dir.contents("prog.112"), " 1  2  3 ");
}

TEST_F(CassetteTransfer, FailingSaveAsksAndChangesNothing) {
    dir.put("cassette.112", " 5 ");
    t.m.devices.cassette.cassette_name = "missing/tape";
    t.load(0, {1, 2});
    save_block(0, 2);
    ASSERT_EQ(t.platform.failures_reported.size(), 1u);
    EXPECT_NE(t.platform.failures_reported[0].find("missing/tape.112"), std::string::npos)
        << t.platform.failures_reported[0];
    EXPECT_EQ(t.platform.give_up_answers, std::vector<std::string>{"Cancel"}) << "nothing quits";
    EXPECT_EQ(s.A, 2);
    EXPECT_EQ(s.P, 0);
    EXPECT_EQ(s.panel_mode, 4) << "START may try again";
    EXPECT_TRUE(t.platform.sounds_played.empty());

    t.platform.failure_answer = FailureChoice::Dismissed;  // Escape, or the box closed
    save_block(0, 2);
    EXPECT_EQ(t.platform.failures_reported.size(), 2u);
    EXPECT_EQ(s.A, 2);
    EXPECT_EQ(s.panel_mode, 4);
    EXPECT_EQ(dir.contents("cassette.112"), " 5 ");

    // With a good name the old tape is replaced only by a complete one.
    t.m.devices.cassette.cassette_name = "cassette";
    save_block(0, 2);
    EXPECT_EQ(dir.contents("cassette.112"), " 0  0  2  0  1  2 ");
}

TEST_F(CassetteTransfer, SaveAndLoadFromThePanel) {
    auto press = [&](int32_t id) {
        t.platform.click(t.panel(), id);
        t.platform.poll_events();
    };
    t.m.devices.cassette.cassette_name = "prog";
    t.load(0200, {01, 02, 03});
    s.P = 0200;
    s.A = 3;
    press(kStore);
    press(kLoad);
    EXPECT_EQ(s.panel_mode, 4);
    press(kStart);
    EXPECT_EQ(dir.contents("prog.112"), " 0  128  3  128  1  2  3 ");
    EXPECT_EQ(s.panel_mode, 0);

    t.load(0200, {0, 0, 0});
    s.P = 0;
    press(kLoad);
    press(kStart);
    EXPECT_EQ(s.P, 0200);
    EXPECT_EQ(s.main_memory[0202], 3);
}

}  // namespace
}  // namespace h112
