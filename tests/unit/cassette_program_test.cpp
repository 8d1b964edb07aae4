// The cassette as programs use it: the tape's name from the CassetteWindow's
// field, and the I/O words that open, write, read, close and test a tape
// through the machine's one open-file slot. Each test works in a directory
// of its own, which is the working directory while it runs.
#include "devices/cassette.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/instructions.h"
#include "panel/controls.h"
#include "temp_dir.h"
#include "test_machine.h"

namespace h112 {
namespace {

using test::ScopedWorkingDirectory;
using test::TempDir;
using test::TestMachine;

constexpr int32_t kRead = 04010, kWrite = 04210, kOpenWrite = 04310, kOpenRead = 04311,
                  kClose = 04312, kTestMark = 04110, kTestTape = 04111;
constexpr int32_t kAt = 0200;

struct Tapes : TestMachine {
    TempDir dir{"h112-tape"};
    ScopedWorkingDirectory cwd{dir.dir()};

    // Executes one I/O word with A as given and says whether it skipped.
    bool io(int32_t word, int32_t a = 0) {
        load(kAt, {word});
        s.P = kAt;
        s.A = a;
        step(m.state, m);
        return s.P == kAt + 2;
    }

    // As if the operator had typed `text` into the CassetteWindow's field.
    void name_field(const std::string& text) {
        platform.set_field_text(m.panel.windows.cassette, kCassetteFieldId, text);
        platform.poll_events();
    }
};

TEST(CassetteProgram, WritesATapeAndReadsItBack) {
    Tapes t;
    t.name_field("prog");
    EXPECT_FALSE(t.io(kOpenWrite));
    for (int32_t word : {1, 2, 3}) EXPECT_TRUE(t.io(kWrite, word));
    EXPECT_FALSE(t.io(kClose));
    EXPECT_EQ(t.dir.contents("prog.112"), " 1  2  3 ") << "only the words, nothing added";

    EXPECT_FALSE(t.io(kOpenRead));
    std::vector<int32_t> read;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(t.io(kRead, -9));
        read.push_back(t.s.A);
    }
    EXPECT_EQ(read, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_FALSE(t.io(kRead, -9)) << "the end of the tape";
    EXPECT_EQ(t.s.A, 0);
    EXPECT_FALSE(t.io(kRead, -9));
    EXPECT_EQ(t.s.A, 0);

    t.io(kClose);
    EXPECT_FALSE(t.io(kRead, -9)) << "no tape open";
    EXPECT_EQ(t.s.A, -9);
}

TEST(CassetteProgram, ATapeIsOnlyWrittenWhenOpenedForWriting) {
    Tapes t;
    EXPECT_TRUE(t.io(kWrite, 7)) << "no tape open: nothing written, but the write skips";
    EXPECT_TRUE(t.dir.entries().empty());

    t.dir.put("cassette.112", " 5 ");
    t.io(kOpenRead);
    EXPECT_TRUE(t.io(kWrite, 7));
    t.io(kClose);
    EXPECT_EQ(t.dir.contents("cassette.112"), " 5 ");

    t.io(kOpenWrite);  // empties the tape
    EXPECT_FALSE(t.io(kRead, -9)) << "a tape opened for writing stands at its end";
    EXPECT_EQ(t.s.A, 0);
    t.io(kClose);
    EXPECT_EQ(t.dir.contents("cassette.112"), "");
}

struct NameRow {
    std::string field;
    std::string tape;  // the file the program's open finds ("": not tried)
    int32_t unmarked;
};

TEST(CassetteProgram, TheNameAndTheMarkFollowTheField) {
    const std::string long_name(300, 'n');
    const std::vector<NameRow> rows = {
        {".prog", "prog.112", 0}, {"prog", "prog.112", 1}, {"", ".112", 1}, {".", ".112", 0},
        {"..x", ".x.112", 0},     {long_name, "", 1},  // cut to 254 characters
        {"." + long_name, "", 0},                      // cut to 254, then the "." goes
    };
    for (const NameRow& r : rows) {
        SCOPED_TRACE(r.field.substr(0, 10));
        Tapes t;
        t.name_field(r.field);
        const size_t dot = r.field.starts_with('.') ? 1 : 0;
        EXPECT_EQ(t.m.devices.cassette.cassette_name, r.field.substr(dot, 254 - dot));
        EXPECT_EQ(t.m.devices.cassette.cassette_unmarked, r.unmarked);
        EXPECT_EQ(t.io(kTestMark), r.unmarked == 0);
        if (!r.tape.empty()) {
            t.dir.put(r.tape, " 42 ");
            t.io(kOpenRead);
            EXPECT_TRUE(t.io(kRead));
            EXPECT_EQ(t.s.A, 42);
        }
    }
}

TEST(CassetteProgram, WithoutTypingTheTapeIsCassetteAndMarked) {
    Tapes t;
    EXPECT_TRUE(t.io(kTestMark));
    EXPECT_FALSE(t.io(kTestTape));
    t.dir.put("cassette.112", " 8 ");
    EXPECT_TRUE(t.io(kTestTape));

    // Clicking into the empty field makes the name empty.
    t.platform.click(t.m.panel.windows.cassette, kCassetteFieldId);
    t.platform.poll_events();
    EXPECT_EQ(t.m.devices.cassette.cassette_name, "");
    EXPECT_FALSE(t.io(kTestMark));
}

// A failing test or open leaves an open tape in use; a test that finds
// its tape empties the slot, whatever it held.
TEST(CassetteProgram, TestsAndFailedOpensAndTheSlot) {
    Tapes t;
    t.dir.put("a.112", " 1  2  3 ");
    t.name_field("a");
    t.io(kOpenRead);
    t.name_field("missing");
    EXPECT_FALSE(t.io(kTestTape));
    EXPECT_TRUE(t.io(kRead));
    EXPECT_EQ(t.s.A, 1);
    t.name_field("no/such/dir/b");
    t.io(kOpenWrite);
    t.io(kOpenRead);
    EXPECT_TRUE(t.io(kRead)) << "the tape that was open is still read";
    EXPECT_EQ(t.s.A, 2);

    t.name_field("a");
    EXPECT_TRUE(t.io(kTestTape));
    EXPECT_FALSE(t.m.word_file.is_open());
    EXPECT_FALSE(t.io(kRead, -9));
    EXPECT_EQ(t.s.A, -9);

    t.name_field("w");
    t.io(kOpenWrite);
    EXPECT_TRUE(t.io(kTestTape)) << "the tape being written exists";
    EXPECT_TRUE(t.io(kWrite, 5));
    EXPECT_EQ(t.dir.contents("w.112"), "") << "the test closed it: the write went nowhere";
}

TEST(CassetteProgram, ANewNameTakesEffectAtTheNextOpen) {
    Tapes t;
    t.name_field("first");
    t.io(kOpenWrite);
    t.name_field("second");
    t.io(kWrite, 9);
    t.io(kClose);
    EXPECT_EQ(t.dir.contents("first.112"), " 9 ");
    t.io(kOpenWrite);
    t.io(kClose);
    EXPECT_EQ(t.dir.contents("second.112"), "");
    EXPECT_EQ(t.dir.entries().size(), 2u);
}

TEST(CassetteProgram, CloseEndsTheProgram) {
    Tapes t;
    t.m.event_loop_active = 1;
    t.platform.post(t.m.panel.windows.cassette, {EventKind::Close});
    t.platform.poll_events();
    EXPECT_EQ(t.m.event_loop_active, 0);
}

}  // namespace
}  // namespace h112
