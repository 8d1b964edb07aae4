// The word file: the exact bytes written, the lenient reader, and the slot
// through which the memory image and the cassette share one open file.
#include "storage/word_file.h"

#include "storage/save_words.h"
#include "temp_dir.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {
// While set, the host's fsync fails with EIO for regular files, as on a
// disk that loses what it was given; directories sync as always. The test
// program's own fsync takes the place of the C library's for every file
// call of the program under test, and otherwise hands the call on.
std::atomic<bool> regular_file_syncs_fail{false};
}  // namespace

extern "C" int fsync(int fd) {
    struct stat st {};
    if (regular_file_syncs_fail.load() && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace h112 {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Each test works in a directory of its own.
class WordFileTest : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const { return tmp_.path(name); }
    void put(const std::string& name, const std::string& bytes) const { tmp_.put(name, bytes); }
    std::string contents(const std::string& name) const { return tmp_.contents(name); }
    std::vector<std::string> entries() const { return tmp_.entries(); }

    // Every number the reader finds in `text`; past the last one, further
    // reads must keep reporting the end and clearing their target.
    std::vector<int32_t> read_all(const std::string& text) {
        put("in.112", text);
        WordFile file;
        EXPECT_TRUE(file.open(path("in.112"), FileMode::Read));
        std::vector<int32_t> numbers;
        int32_t word = 0;
        while (file.read_word(word)) numbers.push_back(word);
        for (int i = 0; i < 2; ++i) {
            word = 0777;
            EXPECT_FALSE(file.read_word(word));
            EXPECT_EQ(word, 0);
        }
        file.close();
        return numbers;
    }

    test::TempDir tmp_{"word_file"};
    const fs::path& dir_ = tmp_.dir();
};

struct ReadCase {
    std::string text;
    std::vector<int32_t> numbers;
};

class WordFileReadTest : public WordFileTest {
  protected:
    void expect(const std::vector<ReadCase>& cases) {
        for (const ReadCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "text \"" << c.text << "\"");
            EXPECT_EQ(read_all(c.text), c.numbers);
        }
    }
};

TEST_F(WordFileTest, WritesEachNumberAsBlankDecimalBlankAtOnce) {
    WordFile file;
    ASSERT_TRUE(file.open(path("out.112"), FileMode::Write));
    file.write_word(0);
    EXPECT_EQ(contents("out.112"), " 0 ");  // on the disk before close
    file.write_word(5);
    file.write_word(4095);
    EXPECT_TRUE(file.close());
    EXPECT_EQ(contents("out.112"), std::string("\x20\x30\x20\x20\x35\x20\x20\x34\x30\x39\x35\x20"));

    ASSERT_TRUE(file.open(path("out.112"), FileMode::Write));
    file.write_word(-5);
    file.close();
    EXPECT_EQ(contents("out.112"), std::string("\x20\x2D\x35\x20"));

    ASSERT_TRUE(file.open(path("out.112"), FileMode::Write));
    file.write_word(kMin);
    file.write_word(kMax);
    file.close();
    EXPECT_EQ(contents("out.112"), " -2147483648  2147483647 ");
}

TEST_F(WordFileTest, ReadsBackEveryValueItWrites) {
    const std::vector<int32_t> values = {kMin, kMin + 1, -4096, -1, 0, 1, 07777, 1000000, kMax};
    WordFile file;
    ASSERT_TRUE(file.open(path("out.112"), FileMode::Write));
    for (int32_t value : values) file.write_word(value);
    ASSERT_TRUE(file.close());
    EXPECT_EQ(read_all(contents("out.112")), values);
}

TEST_F(WordFileReadTest, PassesOverEverythingButNumbers) {
    expect({
        {"+7", {7}},
        {"-12", {-12}},
        {"12-3 8", {12, 8}},  // the whole run is one number
        {"--4", {0}},
        {".5", {5}},  // the full stop is passed over by the scan
        {"1.2.3", {1}},
        {"- 5", {0, 5}},  // a lone minus sign is a number of its own
        {"-", {0}},
        {"1e3", {1, 3}},
        {"0\r\n5\r\n4095\r\n", {0, 5, 4095}},
        {"\t7\tx9y 007", {7, 9, 7}},
        {std::string("3\0004\3775\200", 6), {3, 4, 5}},
        {"42", {42}},  // at the end of the file, no separator behind it
        {"", {}},
        {"no digits here.", {}},
    });
}

TEST_F(WordFileReadTest, RoundsToNearestWithHalvesToEven) {
    expect({
        {"3.5", {4}},
        {"2.5", {2}},
        {"-2.5", {-2}},
        {"-3.5", {-4}},
        {"0.5 1.5", {0, 2}},
        {"2.4999 2.6 2.51 2.50000 2.500001", {2, 3, 3, 2, 3}},
        {"-.5 -.6 -0.4", {0, -1, 0}},
        {"7. -7.", {7, -7}},
    });
}

TEST_F(WordFileReadTest, LongNumbersAreReadWholeAndHeldWithinTheWord) {
    const std::string zeros(60, '0');
    expect({
        {zeros + "12 3", {12, 3}},  // one number of 62 bytes
        {std::string(45, '1'), {kMax}},
        {"-" + std::string(50, '9'), {kMin}},
        {"2.5" + zeros + "1", {3}},  // a late digit still decides the rounding
        {"2.5" + zeros, {2}},
        {std::string(1000, '-') + " 6", {0, 6}},
        {"2147483647 2147483648 -2147483648 -2147483649", {kMax, kMax, kMin, kMin}},
        {"2147483646.5 2147483647.5 -2147483647.5 -2147483648.5", {kMax - 1, kMax, kMin, kMin}},
        {"4294967296 -4294967297 18446744073709551617", {kMax, kMin, kMax}},
    });
}

TEST_F(WordFileTest, WithNoFileOpenNothingHappens) {
    WordFile file;
    int32_t word = 0777;
    EXPECT_FALSE(file.read_word(word));
    EXPECT_EQ(word, 0777);
    file.write_word(1);
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file.is_open());
    EXPECT_TRUE(entries().empty());
}

TEST_F(WordFileTest, WriteModeEmptiesTheFileAndReadingFindsTheEnd) {
    put("tape.112", " 1  2  3 ");
    WordFile file;
    ASSERT_TRUE(file.open(path("tape.112"), FileMode::Write));
    EXPECT_EQ(contents("tape.112"), "");
    file.write_word(7);
    int32_t word = 0777;
    EXPECT_FALSE(file.read_word(word));
    EXPECT_EQ(word, 0);
    file.write_word(8);
    EXPECT_TRUE(file.close());
    EXPECT_EQ(contents("tape.112"), " 7  8 ");
}

TEST_F(WordFileTest, ReadModeNeedsAnExistingFile) {
    WordFile file;
    EXPECT_FALSE(file.open(path("missing.112"), FileMode::Read));
    EXPECT_EQ(file.error(), path("missing.112") + ": No such file or directory");
    fs::create_directory(path("folder.112"));
    EXPECT_FALSE(file.open(path("folder.112"), FileMode::Read));
    EXPECT_EQ(file.error(), path("folder.112") + ": Is a directory");
    EXPECT_FALSE(file.is_open());
    EXPECT_FALSE(fs::exists(path("missing.112")));
}

TEST_F(WordFileTest, FailedOpenKeepsTheFileInTheSlot) {
    put("a.112", " 1  2  3 ");
    fs::create_directory(path("folder.112"));
    WordFile file;
    ASSERT_TRUE(file.open(path("a.112"), FileMode::Read));
    int32_t word = 0;
    ASSERT_TRUE(file.read_word(word));
    EXPECT_FALSE(file.open(path("missing.112"), FileMode::Read));
    EXPECT_FALSE(file.open(path("no/such/dir.112"), FileMode::Write));
    EXPECT_FALSE(file.open(path("folder.112"), FileMode::Replace));
    EXPECT_EQ(file.error(), path("folder.112") + ": Is a directory");
    ASSERT_TRUE(file.is_open());
    EXPECT_TRUE(file.read_word(word));
    EXPECT_EQ(word, 2);

    ASSERT_TRUE(file.open(path("b.112"), FileMode::Write));
    file.write_word(1);
    EXPECT_FALSE(file.open(path("missing.112"), FileMode::Read));
    file.write_word(2);  // still a Write file: the words go on into it
    EXPECT_TRUE(file.close());
    EXPECT_EQ(contents("b.112"), " 1  2 ");
}

TEST_F(WordFileTest, OpeningClosesTheDisplacedFile) {
    const auto open_files = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    put("b.112", " 5 ");
    const auto before = open_files();
    WordFile file;
    ASSERT_TRUE(file.open(path("a.112"), FileMode::Write));
    file.write_word(1);
    ASSERT_TRUE(file.open(path("b.112"), FileMode::Read));
    EXPECT_EQ(open_files(), before + 1);
    file.write_word(9);  // a Read file takes no words, and a.112 is gone from the slot
    int32_t word = 0;
    EXPECT_TRUE(file.read_word(word));
    EXPECT_EQ(word, 5);
    file.close();
    EXPECT_EQ(open_files(), before);
    EXPECT_EQ(contents("a.112"), " 1 ");
    EXPECT_EQ(contents("b.112"), " 5 ");
}

TEST_F(WordFileTest, ReplaceTakesThePlaceOfTheFileOnlyAtClose) {
    put("image.112", " 1 ");
    WordFile file;
    ASSERT_TRUE(file.open(path("image.112"), FileMode::Replace));
    file.write_word(2);
    file.write_word(3);
    EXPECT_EQ(contents("image.112"), " 1 ");
    const auto names = entries();
    ASSERT_EQ(names.size(), 2u);
    const std::string temp = names[0] == "image.112" ? names[1] : names[0];
    // Named after the file, with the id of the process that writes it.
    const std::string stem = "image.112.tmp" + std::to_string(::getpid()) + "-";
    EXPECT_EQ(temp.rfind(stem, 0), 0u) << temp;
    EXPECT_EQ(temp.size(), stem.size() + 6);

    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(contents("image.112"), " 2  3 ");
    EXPECT_EQ(entries(), std::vector<std::string>{"image.112"});

    ASSERT_TRUE(file.open(path("new.112"), FileMode::Replace));  // no file there yet
    file.write_word(4);
    EXPECT_TRUE(file.close());
    EXPECT_EQ(contents("new.112"), " 4 ");
}

TEST_F(WordFileTest, ReplaceThroughASymbolicLinkKeepsTheLink) {
    fs::create_directory(path("keep"));
    put("keep/image.112", " 1 ");
    fs::create_symlink(path("keep/image.112"), path("image.112"));
    WordFile file;
    ASSERT_TRUE(file.open(path("image.112"), FileMode::Replace));
    file.write_word(2);
    EXPECT_EQ(contents("keep/image.112"), " 1 ");
    EXPECT_TRUE(file.close());
    EXPECT_TRUE(fs::is_symlink(path("image.112")));
    EXPECT_EQ(contents("keep/image.112"), " 2 ");
    EXPECT_EQ(entries().size(), 2u);  // the link and the directory, no new file left

    // A link to a file not there yet: the file is made, and the link stays.
    fs::remove(path("image.112"));
    fs::create_symlink("keep/new.112", path("image.112"));
    ASSERT_TRUE(file.open(path("image.112"), FileMode::Replace));
    file.write_word(3);
    EXPECT_TRUE(file.close());
    EXPECT_TRUE(fs::is_symlink(path("image.112")));
    EXPECT_EQ(contents("keep/new.112"), " 3 ");
}

TEST_F(WordFileTest, DisplacedReplaceLeavesTheOldFile) {
    put("image.112", " 1 ");
    put("tape.112", " 9 ");
    WordFile file;
    ASSERT_TRUE(file.open(path("image.112"), FileMode::Replace));
    file.write_word(2);
    ASSERT_TRUE(file.open(path("tape.112"), FileMode::Read));
    file.close();
    EXPECT_EQ(contents("image.112"), " 1 ");
    EXPECT_EQ(entries().size(), 2u);  // no new file left behind
}

TEST_F(WordFileTest, ReplaceThatCannotBePutInPlaceFails) {
    WordFile file;
    ASSERT_TRUE(file.open(path("image.112"), FileMode::Replace));
    file.write_word(2);
    fs::create_directory(path("image.112"));  // appears under the name meanwhile
    put("image.112/inside", "x");
    EXPECT_FALSE(file.close());
    EXPECT_EQ(file.error().rfind(path("image.112") + ": ", 0), 0u) << file.error();
    EXPECT_FALSE(file.is_open());
    EXPECT_TRUE(fs::is_directory(path("image.112")));
    EXPECT_EQ(entries(), std::vector<std::string>{"image.112"});
}

// A save whose words cannot be pushed to the disk is no save: the new file
// goes, the old one stays, before anything is renamed.
TEST_F(WordFileTest, ReplaceThatCannotSyncKeepsTheOldFile) {
    put("image.112", " 1 ");
    struct FailingSyncs {
        FailingSyncs() { regular_file_syncs_fail = true; }
        ~FailingSyncs() { regular_file_syncs_fail = false; }
    } failing;
    WordFile file;
    ASSERT_TRUE(file.open(path("image.112"), FileMode::Replace));
    file.write_word(2);
    EXPECT_FALSE(file.close());
    EXPECT_EQ(file.error(), path("image.112") + ": Input/output error");
    EXPECT_EQ(contents("image.112"), " 1 ");
    EXPECT_EQ(entries(), std::vector<std::string>{"image.112"});

    const SaveResult saved = save_words(file, path("image.112"), std::vector<int32_t>{3}, 2, [] {});
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.message, path("image.112") + ": Input/output error");
    EXPECT_EQ(contents("image.112"), " 1 ");
    EXPECT_EQ(entries(), std::vector<std::string>{"image.112"});
}

// A save that fails every try leaves the slot empty, even when it could
// not open anything and the slot held a tape.
TEST_F(WordFileTest, FailedSaveLeavesTheSlotEmpty) {
    put("tape.112", " 1  2 ");
    WordFile file;
    ASSERT_TRUE(file.open(path("tape.112"), FileMode::Read));
    const SaveResult saved =
        save_words(file, path("missing/image.112"), std::vector<int32_t>{5}, 2, [] {});
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.message, path("missing/image.112") + ": No such file or directory");
    EXPECT_FALSE(file.is_open());
    int32_t word = 7;
    EXPECT_FALSE(file.read_word(word));
    EXPECT_EQ(word, 7) << "nothing left in the slot to read from";
}

// A replaced file keeps its permission bits, also through a link; a new
// one gets 0666 less the umask.
TEST_F(WordFileTest, ReplaceKeepsTheFilesMode) {
    const auto mode_of = [this](const std::string& name) {
        struct stat st {};
        EXPECT_EQ(::stat(path(name).c_str(), &st), 0) << name;
        return st.st_mode & 07777;
    };
    put("image.112", " 1 ");
    ASSERT_EQ(::chmod(path("image.112").c_str(), 0640), 0);
    put("kept.112", " 1 ");
    ASSERT_EQ(::chmod(path("kept.112").c_str(), 0604), 0);
    fs::create_symlink(path("kept.112"), path("link.112"));
    WordFile file;
    const mode_t umask_before = ::umask(027);
    for (const char* name : {"image.112", "link.112", "new.112"})
        EXPECT_TRUE(save_words(file, path(name), std::vector<int32_t>{2}, 1).ok) << name;
    ::umask(umask_before);
    EXPECT_EQ(mode_of("image.112"), 0640u);
    EXPECT_EQ(mode_of("kept.112"), 0604u);
    EXPECT_EQ(contents("kept.112"), " 2 ");
    EXPECT_EQ(mode_of("new.112"), 0640u) << "0666 less the umask 027";
}

// A file without write permission is not replaced, though its directory
// would let a new file be renamed over it. Root may write any file, so as
// root the save runs in a child process that has become "nobody".
TEST_F(WordFileTest, SaveOverAReadOnlyFileFailsAndKeepsIt) {
    constexpr uid_t kNobody = 65534;
    put("image.112", " 1 ");
    ASSERT_EQ(::chmod(path("image.112").c_str(), 0444), 0);
    const bool as_root = ::geteuid() == 0;
    if (as_root) {
        ASSERT_EQ(::chown(dir_.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(path("image.112").c_str(), kNobody, kNobody), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (as_root &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(3);
        if (::access(path("image.112").c_str(), W_OK) == 0) ::_exit(4);
        WordFile file;
        const SaveResult saved = save_words(file, path("image.112"), std::vector<int32_t>{2}, 1);
        if (saved.ok) ::_exit(1);
        ::_exit(saved.message == path("image.112") + ": Permission denied" ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot become the user nobody (65534)";
    if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "permissions do not stop this user from writing";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save replaced the file, 2: another message";
    EXPECT_EQ(contents("image.112"), " 1 ");
    EXPECT_EQ(entries(), std::vector<std::string>{"image.112"});
}

}  // namespace
}  // namespace h112
