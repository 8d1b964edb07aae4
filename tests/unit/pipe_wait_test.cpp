// The machine on the desktop while a tape goes to a FIFO whose reader does
// not read: the write waits with the windows' events pumped, and RN/STP or
// a Close gives it up as a full disk would; a request to end (a signal) is
// a Close that also stops the run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "app/machine.h"
#include "cpu/instructions.h"
#include "cpu/run_control.h"
#include "devices/cassette.h"
#include "panel/controls.h"
#include "panel/windows.h"
#include "platform/forwarding_platform.h"
#include "platform/headless/headless_platform.h"
#include "platform/process.h"
#include "temp_dir.h"

namespace h112 {
namespace {

using test::TempDir;

constexpr int32_t kOpenWrite = 04310, kWrite = 04210, kClose = 04312;
constexpr int32_t kWord = 1234;
const std::string kWritten = " 1234 ";

// The headless backend, with a say in what happens at the machine's timed
// waits: there the operator acts while a write waits for room.
class OperatorAtTheWait final : public ForwardingPlatform {
  public:
    explicit OperatorAtTheWait(HeadlessPlatform& inner) : ForwardingPlatform(inner) {}
    void wait_events_for(std::chrono::microseconds limit) override {
        ++waits;
        if (waits == 1 && act) act();
        ForwardingPlatform::wait_events_for(limit);
    }
    std::function<void()> act;
    int waits = 0;
};

struct StalledFifo : ::testing::Test {
    void SetUp() override {
        ignore_broken_pipes();
        ASSERT_EQ(::mkfifo(dir.path("t.112").c_str(), 0600), 0);
        reader = ::open(dir.path("t.112").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ::fcntl(reader, F_SETPIPE_SZ, 4096);  // full after a few hundred words
        create_windows(m.panel);
        m.pump_events_while_pipes_are_full();
        take_cassette_name(m.devices, dir.path("t"));
    }
    void TearDown() override { ::close(reader); }

    // Everything the pipe holds now, as a count of written words; -1 when
    // the bytes are not whole words.
    int64_t words_arrived() {
        std::string got;
        char block[4096];
        ssize_t count;
        while ((count = ::read(reader, block, sizeof block)) > 0)
            got.append(block, static_cast<size_t>(count));
        if (got.size() % kWritten.size() != 0) return -1;
        for (size_t i = 0; i < got.size(); i += kWritten.size())
            if (got.compare(i, kWritten.size(), kWritten) != 0) return -1;
        return static_cast<int64_t>(got.size() / kWritten.size());
    }

    // A program at 0200 that opens the tape, writes A 4096 times, closes
    // the tape and halts.
    void load_writer() {
        const int32_t words[] = {
            kOpenWrite, kWrite, kJMP | kPageBit | 01, kISZ | kPageBit | 010, kJMP | kPageBit | 01,
            kClose,     kHLT};
        int32_t at = 0200;
        for (int32_t w : words) m.state.main_memory[static_cast<size_t>(at++)] = w;
        m.state.main_memory[0210] = 0;
        m.state.P = 0200;
        m.state.A = kWord;
    }

    TempDir dir{"pipe-wait"};
    HeadlessPlatform headless;
    OperatorAtTheWait platform{headless};
    Machine m{platform};
    int reader = -1;
};

TEST_F(StalledFifo, RunStopGivesUpTheWordAndStopsTheRun) {
    load_writer();
    platform.act = [&] { headless.click(m.panel.windows.panel, kRunStop); };
    m.state.running = 1;
    const RunResult result = run_loop(m.state, m);
    EXPECT_EQ(result.stop, RunStop::Stopped);
    const int64_t arrived = words_arrived();
    EXPECT_GT(arrived, 0);
    EXPECT_LT(arrived, 4096);
    EXPECT_EQ(m.state.P, 0203) << "stopped after the TWR whose word was given up";
}

// A Close gives the waiting word up and the rest of the tape is not
// written; the run goes on to its HLT, and the program then ends.
TEST_F(StalledFifo, CloseGivesUpTheTapeAndTheRunGoesOn) {
    load_writer();
    m.event_loop_active = 1;
    platform.act = [&] { headless.post(m.panel.windows.panel, {EventKind::Close}); };
    m.state.running = 1;
    const RunResult result = run_loop(m.state, m);
    EXPECT_EQ(result.stop, RunStop::Halt);
    EXPECT_EQ(m.event_loop_active, 0);
    EXPECT_EQ(platform.waits, 1) << "after the Close no word waits again";
    const int64_t arrived = words_arrived();
    EXPECT_GT(arrived, 0);
    EXPECT_LT(arrived, 4096);
    EXPECT_FALSE(m.word_file.is_open());
}

// A SAVE from the panel waits outside any run: RN/STP leaves the SAVE mode
// and ends the wait; the save fails as on a full disk and says so.
TEST_F(StalledFifo, RunStopEndsAPanelSaveThatWaits) {
    m.event_loop_active = 1;
    for (int32_t i = 0; i < 4096; ++i) m.state.main_memory[static_cast<size_t>(i)] = kWord;
    m.state.panel_mode = kSaveMode;
    platform.act = [&] { headless.click(m.panel.windows.panel, kRunStop); };
    headless.click(m.panel.windows.panel, kStart);
    headless.poll_events();
    EXPECT_EQ(m.state.panel_mode, kNoMode);
    EXPECT_EQ(m.event_loop_active, 1);
    ASSERT_EQ(headless.failures_reported.size(), 1U);
    EXPECT_NE(headless.failures_reported[0].find(dir.path("t.112") +
                                                 ": given up while the reader took nothing more"),
              std::string::npos)
        << headless.failures_reported[0];
    EXPECT_FALSE(m.word_file.is_open());
}

// A signal arrives as a request to end: in a run, the run stops after the
// instruction under way, and the event loop ends as at a Close.
TEST(EndRequest, IsACloseThatStopsARun) {
    HeadlessPlatform platform;
    Machine m{platform};
    create_windows(m.panel);
    for (const int32_t in_run : {0, 1}) {
        SCOPED_TRACE(in_run);
        m.event_loop_active = 1;
        m.state.running = 1;  // RN/STP's lamp lit, or running
        m.state.run_in_progress = in_run;
        m.end_on_request();
        EXPECT_EQ(m.event_loop_active, 0);
        EXPECT_EQ(m.state.running, in_run == 1 ? 0 : 1);
    }
}

}  // namespace
}  // namespace h112
