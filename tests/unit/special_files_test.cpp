// Files that are not ordinary files: a FIFO, a device, a huge sparse file,
// the leftovers of a save that was killed, saves of one file at once, and a
// disk that fills during a tape. None makes the machine wait or spin, and
// none is replaced by a file. The devices are nodes made in the test's own
// directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cpu/machine_state.h"
#include "device_node.h"
#include "storage/memory_image.h"
#include "storage/save_words.h"
#include "storage/word_file.h"
#include "temp_dir.h"

namespace h112 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

bool is_fifo(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

TEST(SpecialFiles, AFifoIsNeitherReadNorWaitedFor) {
    TempDir dir{"special"};
    const std::string fifo = dir.path("tape.112");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WordFile file;
    // No writer is there: the open fails at once, as for any file that is
    // not a regular one, and the slot keeps what it held.
    EXPECT_FALSE(file.open(fifo, FileMode::Read));
    EXPECT_EQ(file.error(), fifo + ": not a regular file");
    Memory memory{};
    memory[0] = 7;
    EXPECT_FALSE(load_memory_image(memory, file, fifo));
    EXPECT_EQ(memory[0], 7);
    const std::string zero = dir.path("zero.112");
    if (!test::make_device(zero, test::kZeroDevice)) GTEST_SKIP() << "mknod is not allowed here";
    EXPECT_FALSE(file.open(zero, FileMode::Read)) << "a device is no tape either";
}

TEST(SpecialFiles, ASaveWritesAFifoOrADeviceInPlace) {
    TempDir dir{"special"};
    const std::vector<int32_t> words{1, 2, 3};
    WordFile file;

    // A null device takes the words and stays the device it is.
    const std::string null = dir.path("null.112");
    if (!test::make_device(null, test::kNullDevice)) GTEST_SKIP() << "mknod is not allowed here";
    ASSERT_TRUE(save_words(file, null, words, 1).ok);
    struct stat st {};
    ASSERT_EQ(::stat(null.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A FIFO without a reader: the save fails at once rather than waiting.
    const std::string fifo = dir.path("out.112");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const SaveResult lonely = save_words(file, fifo, words, 1);
    EXPECT_FALSE(lonely.ok);
    EXPECT_EQ(lonely.message.rfind(fifo + ": ", 0), 0u) << lonely.message;

    // With a reader the words go through, and the FIFO stays a FIFO.
    std::string received;
    std::thread reader([&] {
        const int in = ::open(fifo.c_str(), O_RDONLY);
        if (in < 0) return;
        char buffer[64];
        ssize_t n = 0;
        while ((n = ::read(in, buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<size_t>(n));
        ::close(in);
    });
    SaveResult through{false, ""};
    for (int tries = 0; tries < 500 && !through.ok; ++tries) {  // until the reader has opened it
        through = save_words(file, fifo, words, 1, [] {});
        if (!through.ok) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reader.join();
    EXPECT_TRUE(through.ok) << through.message;
    EXPECT_EQ(received, " 1  2  3 ");
    EXPECT_TRUE(is_fifo(fifo));
    std::vector<std::string> left = dir.entries();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"null.112", "out.112"})) << "no temporary file left";
}

TEST(SpecialFiles, AHugeSparseImageIsReadOnlyAsFarAsTheLimit) {
    TempDir dir{"special"};
    const std::string image = dir.path("mainmem.112");
    dir.put("mainmem.112", "");
    fs::resize_file(image, std::uintmax_t{100} << 30);  // 100 GB of holes, no number in them
    Memory memory{};
    memory[5] = 9;
    WordFile file;
    EXPECT_TRUE(load_memory_image(memory, file, image));
    EXPECT_EQ(memory[5], 0) << "no number: every word 0";
}

// The id of a process that has ended.
pid_t ended_process() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(SpecialFiles, ASaveRemovesOnlyTheLeftoversOfProcessesThatEnded) {
    TempDir dir{"special"};
    const std::string dead = std::to_string(ended_process());
    const std::string live = std::to_string(::getppid());  // the test's parent lives on
    dir.put("img.112.tmp" + dead + "-Ab12Cd", " 1 ");      // a save of img.112 that was killed
    dir.put("img.112.tmp" + live + "-Ab12Cd", " 2 ");      // one still being written
    dir.put("img.112.tmpAb12Cd", " 3 ");                   // not a name a save makes
    dir.put("img.112.tmp" + dead + "-Ab12C", " 4 ");       // nor this
    dir.put("other.112.tmp" + dead + "-AAAAAA", " 5 ");    // another file's
    WordFile file;
    ASSERT_TRUE(save_words(file, dir.path("img.112"), std::vector<int32_t>{5}, 1).ok);
    EXPECT_EQ(dir.contents("img.112"), " 5 ");
    std::vector<std::string> left = dir.entries();
    std::sort(left.begin(), left.end());
    std::vector<std::string> kept{"img.112", "img.112.tmp" + live + "-Ab12Cd", "img.112.tmpAb12Cd",
                                  "img.112.tmp" + dead + "-Ab12C",
                                  "other.112.tmp" + dead + "-AAAAAA"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
}

// Many processes saving one file at once: every save goes through, and no
// save sweeps away another's file while it is being written.
TEST(SpecialFiles, ConcurrentSavesOfOneFileAllSucceed) {
    TempDir dir{"special"};
    const std::string image = dir.path("img.112");
    constexpr int kProcesses = 12;
    constexpr int kSaves = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::vector<int32_t> words(512, p);
            WordFile file;
            for (int i = 0; i < kSaves; ++i)
                if (!save_words(file, image, words, 1).ok) ::_exit(1);
            ::_exit(0);
        }
        children.push_back(child);
    }
    int failed = 0;
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    EXPECT_EQ(failed, 0) << "processes with a failed save";
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"img.112"}) << "temporary files left";
    WordFile file;
    Memory memory{};
    ASSERT_TRUE(load_memory_image(memory, file, image));
    EXPECT_TRUE(std::all_of(memory.begin(), memory.begin() + 512, [&](int32_t w) {
        return w == memory[0];
    })) << "the image is one save's whole";
}

// A program's tape on a disk that fills: the number cut short is taken back,
// so the tape holds only whole numbers the program wrote.
TEST(SpecialFiles, ATapeOnAFullDiskKeepsWholeNumbers) {
    TempDir dir{"special"};
    const std::string tape = dir.path("tape.112");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16, 16};  // room for two " 1234 " and four bytes more
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        WordFile file;
        if (!file.open(tape, FileMode::Write)) ::_exit(1);
        for (int i = 0; i < 5; ++i) file.write_word(1234);
        file.close();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.contents("tape.112"), " 1234  1234 ");
}

}  // namespace
}  // namespace h112
