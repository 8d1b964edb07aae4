// Writes to a FIFO whose reader has gone or does not read: they fail as on a
// full disk, or wait for room as the callback decides, and never end the
// program with a signal or hold it in the kernel.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "platform/process.h"
#include "storage/word_file.h"
#include "temp_dir.h"

namespace h112::test {
namespace {

// A FIFO in the test's directory with a reader that reads only when told.
class FifoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ignore_broken_pipes();  // as every program does first
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
    }
    void TearDown() override {
        if (reader >= 0) ::close(reader);
    }
    // Everything the pipe holds now.
    std::string drain() {
        std::string got;
        char block[4096];
        ssize_t count;
        while ((count = ::read(reader, block, sizeof block)) > 0)
            got.append(block, static_cast<size_t>(count));
        return got;
    }

    TempDir dir{"pipe-write"};
    std::string fifo = dir.path("t.112");
    int reader = -1;
};

const std::string kMoreThanAPipeHolds(1 << 20, '7');

TEST_F(FifoTest, AReaderThatQuitFailsTheWriteWithoutASignal) {
    PlatformFile file;
    ASSERT_TRUE(file.open_write(fifo)) << file.error();
    EXPECT_TRUE(file.write_all(" 1 "));
    ::close(reader);
    reader = -1;
    EXPECT_FALSE(file.write_all(" 4 "));
    EXPECT_EQ(file.error(), fifo + ": Broken pipe");
    EXPECT_TRUE(file.close());
}

// The callback is asked only while the pipe has no room; what it answers
// decides whether the write goes on.
TEST_F(FifoTest, AFullPipeWaitsForRoomAsTheCallbackDecides) {
    PlatformFile file;
    ASSERT_TRUE(file.open_write(fifo)) << file.error();
    int asked = 0;
    file.set_wait_for_room([&] { return ++asked < 3; });
    EXPECT_FALSE(file.write_all(kMoreThanAPipeHolds));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(file.error(), fifo + ": given up while the reader took nothing more");
    const std::string arrived = drain();
    EXPECT_GT(arrived.size(), 0U);
    EXPECT_LT(arrived.size(), kMoreThanAPipeHolds.size());

    // A reader that reads while the write waits gets every byte, in order.
    std::string got;
    asked = 0;
    file.set_wait_for_room([&] {
        ++asked;
        got += drain();
        return true;
    });
    EXPECT_TRUE(file.write_all(kMoreThanAPipeHolds)) << file.error();
    got += drain();
    EXPECT_GT(asked, 0);
    EXPECT_EQ(got, kMoreThanAPipeHolds);
    EXPECT_TRUE(file.close());
}

// The tape slot forwards the callback to each file it opens. While a word
// waits, the slot is busy: nothing the callback runs can take the file away
// from under the write. A word given up ends the tape there.
TEST_F(FifoTest, ATapeWordGivenUpEndsTheTapeAndTheSlotStaysBusyMeanwhile) {
    WordFile tape;
    bool opened_meanwhile = true, closed_meanwhile = true;
    std::string refusal;
    tape.set_wait_for_room([&] {
        opened_meanwhile = tape.open(dir.path("other.112"), FileMode::Write);
        refusal = tape.error();
        closed_meanwhile = tape.close();
        return false;
    });
    ASSERT_TRUE(tape.open(fifo, FileMode::Write)) << tape.error();
    int32_t words = 0;
    // Until the pipe is full: then the word waits, and is given up.
    while (refusal.empty() && words < 1000000) tape.write_word(words++);
    EXPECT_FALSE(opened_meanwhile);
    EXPECT_FALSE(closed_meanwhile);
    EXPECT_EQ(refusal, dir.path("other.112") + ": the tape unit is still writing " + fifo);
    EXPECT_FALSE(std::filesystem::exists(dir.path("other.112")));
    EXPECT_TRUE(tape.is_open());

    tape.write_word(1);  // after the lost word nothing more is written
    // Every word before the lost one, each whole (a word fits in one
    // piece of a pipe, which takes all of it or none).
    std::string expected;
    for (int32_t i = 0; i + 1 < words; ++i) expected += " " + std::to_string(i) + " ";
    EXPECT_EQ(drain(), expected);
    EXPECT_FALSE(tape.close());
    EXPECT_FALSE(tape.is_open());
}

}  // namespace
}  // namespace h112::test
