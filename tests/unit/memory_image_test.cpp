// The memory image: its exact size and bytes, loading short, long and
// missing images, and a save that never leaves a damaged image behind.
#include "storage/memory_image.h"

#include "cpu/machine_state.h"

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace h112 {
namespace {

namespace fs = std::filesystem;

std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// Giving every word the same value lets one comparison of whole memories check all the addresses
// at once.
Memory filled(int32_t value) {
    Memory memory;
    memory.fill(value);
    return memory;
}

// Each test works in a directory of its own.
class MemoryImageTest : public ::testing::Test {
  protected:
    MemoryImageTest() : image_((dir_ / kMemoryImageName).string()) {}

    // Binary mode puts the bytes on disk unchanged. The temporary stream closes at the end of the
    // statement, so the file is complete when this returns.
    void put(const std::string& file, const std::string& bytes) const {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // A file that cannot be opened gives an empty string, so an absent file and an empty one look
    // the same here.
    std::string contents(const std::string& file) const {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> entries() const { return tmp_.entries(); }

    // A saved all-zero image, to be kept by the failing saves.
    std::string save_old_image() {
        // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE(save_memory_image(filled(0), file_, image_).ok);
        return contents(image_);
    }

    // The order of these members matters: dir_ is bound to what tmp_ returns, and the constructor
    // builds image_ from dir_. Destruction runs the other way, so file_ goes before the directory
    // object.
    test::TempDir tmp_{"memory_image"};
    const fs::path& dir_ = tmp_.dir();
    std::string image_;
    WordFile file_;
};

TEST_F(MemoryImageTest, AllZeroMemoryIsEightThousandBlankZeroBlanks) {
    const SaveResult saved = save_memory_image(filled(0), file_, image_);
    EXPECT_TRUE(saved.ok) << saved.message;
    EXPECT_FALSE(file_.is_open());
    const std::string bytes = contents(image_);
    // Each zero takes three bytes, blank, digit, blank: 3 * 8192 = 24576.
    EXPECT_EQ(bytes.size(), 24576u);
    EXPECT_EQ(bytes, repeated(" 0 ", kMemoryWords));

    // Starting from 7 proves that the load stored the zeros; memory that was already zero would
    // match even if nothing were read.
    Memory memory = filled(7);
    EXPECT_TRUE(load_memory_image(memory, file_, image_));
    EXPECT_EQ(memory, filled(0));
    EXPECT_FALSE(file_.is_open());
}

TEST_F(MemoryImageTest, AllOnesMemoryIsFortyNineThousandBytes) {
    ASSERT_TRUE(save_memory_image(filled(07777), file_, image_).ok);
    // Octal 07777 is 4095, six bytes with its blanks, so the file is 6 * 8192 = 49152 bytes long.
    EXPECT_EQ(contents(image_), repeated(" 4095 ", kMemoryWords));
    EXPECT_EQ(fs::file_size(image_), 49152u);
    Memory memory{};
    EXPECT_TRUE(load_memory_image(memory, file_, image_));
    EXPECT_EQ(memory, filled(07777));
}

TEST_F(MemoryImageTest, EveryWordComesBackUnchanged) {
    Memory memory{};
    for (int32_t address = 0; address < kMemoryWords; ++address)
        memory[static_cast<size_t>(address)] = (address * 37) & kWordMask;
    // The extremes are set after the loop, which would otherwise overwrite them. They check that
    // the sign and values wider than a machine word survive the text form, at the first and last
    // addresses too.
    memory[0] = std::numeric_limits<int32_t>::min();  // panel STORE leaves any value
    memory[1] = -1;
    memory[kMemoryWords - 1] = std::numeric_limits<int32_t>::max();
    ASSERT_TRUE(save_memory_image(memory, file_, image_).ok);
    Memory loaded{};
    EXPECT_TRUE(load_memory_image(loaded, file_, image_));
    EXPECT_EQ(loaded, memory);
}

TEST_F(MemoryImageTest, ShortImageClearsTheWordsAfterIt) {
    std::string text;
    // These numbers are parted by line ends instead of blanks, and must load all the same.
    for (int32_t n = 1; n <= 100; ++n) text += std::to_string(n) + "\r\n";
    put(image_, text);
    // A nonzero filling shows which words the load cleared: address 99 must hold 100, and address
    // 100 must change from 0777 to 0.
    Memory memory = filled(0777);
    EXPECT_TRUE(load_memory_image(memory, file_, image_));
    for (int32_t address = 0; address < kMemoryWords; ++address)
        ASSERT_EQ(memory[static_cast<size_t>(address)], address < 100 ? address + 1 : 0)
            << "address " << address;
}

TEST_F(MemoryImageTest, LongImageFillsMemoryAndIgnoresTheRest) {
    std::string text;
    // This writes 8200 numbers, each equal to its own address; the last eight, 8192 to 8199, have
    // no word to go to.
    for (int32_t n = 0; n < kMemoryWords + 8; ++n) text += " " + std::to_string(n) + " ";
    put(image_, text);
    Memory memory{};
    EXPECT_TRUE(load_memory_image(memory, file_, image_));
    for (int32_t address = 0; address < kMemoryWords; ++address)
        ASSERT_EQ(memory[static_cast<size_t>(address)], address) << "address " << address;
}

TEST_F(MemoryImageTest, MissingImageLeavesMemoryAsItWas) {
    put((dir_ / "tape.112").string(), " 1  2  3 ");
    // The load must let go of this tape even though it then finds no image, and none of the tape's
    // words may end up in memory.
    ASSERT_TRUE(file_.open((dir_ / "tape.112").string(), FileMode::Read));  // left open
    Memory memory = filled(5);
    EXPECT_FALSE(load_memory_image(memory, file_, image_));
    EXPECT_EQ(memory, filled(5));
    EXPECT_FALSE(file_.is_open());
}

TEST_F(MemoryImageTest, SaveDisplacesAnOpenTapeWithItsWords) {
    const std::string tape = (dir_ / "tape.112").string();
    ASSERT_TRUE(file_.open(tape, FileMode::Write));
    file_.write_word(1);
    file_.write_word(2);
    // The test never closes the tape itself, so the save has to finish it, with both words written
    // out, before it uses file_ for the image.
    EXPECT_TRUE(save_memory_image(filled(0), file_, image_).ok);
    EXPECT_FALSE(file_.is_open());
    EXPECT_EQ(contents(tape), " 1  2 ");
}

TEST_F(MemoryImageTest, SaveThatCannotCreateTheImageRetriesThenReports) {
    fs::create_directory(dir_ / "folder.112");
    for (const std::string& name :
         {(dir_ / "missing" / kMemoryImageName).string(), (dir_ / "folder.112").string()}) {
        SCOPED_TRACE(name);
        int pauses = 0;
        // The callback runs between tries and not after the last one, so three tries give two
        // pauses.
        const SaveResult saved = save_memory_image(filled(1), file_, name, 3, [&] { ++pauses; });
        EXPECT_FALSE(saved.ok);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test; the reason after the name differs between the two cases.
        EXPECT_EQ(saved.message.rfind(name + ": ", 0), 0u) << saved.message;
        EXPECT_EQ(pauses, 2) << "two pauses between three tries";
        EXPECT_FALSE(file_.is_open());
    }
    EXPECT_TRUE(fs::is_empty(dir_ / "folder.112"));
    EXPECT_EQ(entries(), std::vector<std::string>{"folder.112"});
}

TEST_F(MemoryImageTest, SaveIntoReadOnlyDirectoryKeepsTheOldImage) {
    const std::string old_image = save_old_image();
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    const std::string probe = (dir_ / "probe").string();
    // Root may write despite the mode bits, and then the save would succeed, so a probe file
    // decides whether the test means anything.
    if (std::ofstream(probe)) {
        fs::remove(probe);
        GTEST_SKIP() << "permissions do not stop this user from writing";
    }
    const SaveResult saved = save_memory_image(filled(07777), file_, image_, 2);
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.message, image_ + ": Permission denied");
    EXPECT_EQ(contents(image_), old_image);
}

TEST_F(MemoryImageTest, SaveWithFailingWritesKeepsTheOldImage) {
    const std::string old_image = save_old_image();
    // In a child process whose files may not grow past 8 KiB every save of
    // a 48 KiB image fails part way through.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Assertions made in the child would not reach the parent's results, so the outcome travels as
    // an exit status. _exit also skips destructors, leaving the shared directory to the parent.
    if (child == 0) {
        // Writing past the limit raises SIGXFSZ, which kills the process by default; when it is
        // ignored, the write fails with an error that the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8192, 8192};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        const SaveResult saved = save_memory_image(filled(07777), file_, image_, 2);
        if (saved.ok) ::_exit(1);
        ::_exit(saved.message == image_ + ": File too large" ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: save succeeded, 2: wrong message, 3: no limit";
    EXPECT_EQ(contents(image_), old_image);
    EXPECT_EQ(entries(), std::vector<std::string>{kMemoryImageName});
}

TEST_F(MemoryImageTest, SaveCutShortKeepsTheOldImage) {
    const std::string old_image = save_old_image();
    {
        WordFile abandoned;
        // In Replace mode the words stay out of the image itself until a close, so leaving the
        // block without one must not touch the old bytes.
        ASSERT_TRUE(abandoned.open(image_, FileMode::Replace));
        for (int32_t address = 0; address < 100; ++address) abandoned.write_word(07777);
    }  // destroyed without close: the part-written file goes with it
    EXPECT_EQ(contents(image_), old_image);
    EXPECT_EQ(entries(), std::vector<std::string>{kMemoryImageName});

    const pid_t child = ::fork();  // a program that dies part way through a save
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Status 1 keeps a failed open from passing as an interrupted save, since the old image
        // would be unchanged then as well.
        if (!file_.open(image_, FileMode::Replace)) ::_exit(1);
        for (int32_t address = 0; address < 100; ++address) file_.write_word(07777);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(contents(image_), old_image);

    // Whatever the dead child left behind must not block the next full save.
    EXPECT_TRUE(save_memory_image(filled(1), file_, image_).ok);
    EXPECT_EQ(contents(image_), repeated(" 1 ", kMemoryWords));
}

}  // namespace
}  // namespace h112
