// What a save writes for each kind of name: a regular file is replaced,
// a link keeps its link and its file is replaced (existing or not, at the
// end of a chain), the process's own standard output is written through the
// stream (a shell's `>` and `>>`, a pipe, a deleted file), and a device that
// takes no byte is found before anything is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "device_node.h"
#include "platform/file.h"
#include "storage/save_text.h"
#include "temp_dir.h"

namespace h112 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Every name in the directory's tree, links not followed.
std::vector<std::string> tree(const TempDir& dir) {
    std::vector<std::string> names;
    const size_t top = dir.dir().string().size() + 1;
    for (const auto& entry : fs::recursive_directory_iterator(dir.dir()))
        names.push_back(entry.path().string().substr(top));
    std::sort(names.begin(), names.end());
    return names;
}

struct NameCase {
    const char* what;
    std::function<void(const TempDir&)> make;  // what is there before the save
    const char* name;                          // the name given to the save
    const char* written;                       // the file that then holds the text
    std::vector<std::string> after;            // the tree after the save
};

TEST(OutputNames, AFileIsReplacedAndEveryLinkStays) {
    const std::vector<NameCase> cases = {
        {"a regular file",
         [](const TempDir& d) { d.put("out.txt", "old"); },
         "out.txt",
         "out.txt",
         {"out.txt"}},
        {"a name of nothing yet", [](const TempDir&) {}, "out.txt", "out.txt", {"out.txt"}},
        {"a link to a file",
         [](const TempDir& d) {
             fs::create_directory(d.path("t"));
             d.put("t/out.txt", "old");
             fs::create_symlink("t/out.txt", d.path("link"));
         },
         "link",
         "t/out.txt",
         {"link", "t", "t/out.txt"}},
        {"a dangling link",
         [](const TempDir& d) {
             fs::create_directory(d.path("t"));
             fs::create_symlink("t/out.txt", d.path("link"));
         },
         "link",
         "t/out.txt",
         {"link", "t", "t/out.txt"}},
        // Each hop is read from its own link's directory: "out.txt" in b/l2
        // is b/out.txt, not a file beside a/l1.
        {"a chain of links, absolute and relative",
         [](const TempDir& d) {
             fs::create_directory(d.path("a"));
             fs::create_directory(d.path("b"));
             fs::create_symlink(d.path("b/l2"), d.path("a/l1"));
             fs::create_symlink("out.txt", d.path("b/l2"));
             d.put("b/out.txt", "old");
         },
         "a/l1",
         "b/out.txt",
         {"a", "a/l1", "b", "b/l2", "b/out.txt"}},
        {"a chain of links to nothing yet",
         [](const TempDir& d) {
             fs::create_directory(d.path("a"));
             fs::create_directory(d.path("b"));
             fs::create_symlink("../b/l2", d.path("a/l1"));
             fs::create_symlink("out.txt", d.path("b/l2"));
         },
         "a/l1",
         "b/out.txt",
         {"a", "a/l1", "b", "b/l2", "b/out.txt"}},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir{"names"};
        c.make(dir);
        std::vector<std::string> links;
        for (const std::string& name : tree(dir))
            if (fs::is_symlink(dir.path(name))) links.push_back(name);
        const SaveResult saved = save_text(dir.path(c.name), "saved\n");
        ASSERT_TRUE(saved.ok) << saved.message;
        EXPECT_EQ(dir.contents(c.written), "saved\n");
        EXPECT_EQ(tree(dir), c.after) << "no temporary file left";
        for (const std::string& link : links) EXPECT_TRUE(fs::is_symlink(dir.path(link))) << link;
    }
}

TEST(OutputNames, ALinkThatLeadsNowhereWritableFailsNamingTheName) {
    struct Refused {
        const char* what;
        std::function<void(const TempDir&)> make;
        const char* reason;
    };
    const std::vector<Refused> cases = {
        {"a link into a directory that does not exist",
         [](const TempDir& d) { fs::create_symlink("nowhere/out.txt", d.path("link")); },
         "No such file or directory"},
        {"a loop of links",
         [](const TempDir& d) {
             fs::create_symlink("loop", d.path("link"));
             fs::create_symlink("link", d.path("loop"));
         },
         "Too many levels of symbolic links"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir{"names"};
        c.make(dir);
        const std::vector<std::string> before = tree(dir);
        const SaveResult saved = save_text(dir.path("link"), "saved\n");
        EXPECT_FALSE(saved.ok);
        EXPECT_EQ(saved.message, dir.path("link") + ": " + c.reason);
        EXPECT_EQ(tree(dir), before) << "nothing made, nothing replaced";
    }
}

// Standard output as a shell sets it up; `save` runs in a child process
// whose standard output is `out`, after it printed "printed\n" there.
// Returns the child's exit status: 0 when the save went through.
int save_on_standard_output(int out, const std::function<bool()>& save) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::dup2(out, STDOUT_FILENO) < 0) ::_exit(3);
        if (::write(STDOUT_FILENO, "printed\n", 8) != 8) ::_exit(3);
        ::_exit(save() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(OutputNames, StandardOutputIsWrittenThroughItsStream) {
    TempDir dir{"names"};
    // A name in the test's directory that stands for the process's standard
    // output, as /dev/stdout does: a save that replaced it could only
    // replace files here.
    fs::create_symlink("/proc/self/fd/1", dir.path("stdout"));
    const std::string name = dir.path("stdout");
    const auto save = [&] { return save_text(name, "saved\n").ok; };

    struct StreamCase {
        const char* what;
        const char* before;  // in the file before the run
        int flags;           // how the shell opens it
        const char* after;
    };
    const std::vector<StreamCase> cases = {
        {"> run.log", "stale\n", O_WRONLY | O_CREAT | O_TRUNC, "printed\nsaved\n"},
        {">> run.log", "earlier\n", O_WRONLY | O_CREAT | O_APPEND, "earlier\nprinted\nsaved\n"},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        dir.put("run.log", c.before);
        const int out = ::open(dir.path("run.log").c_str(), c.flags | O_CLOEXEC, 0644);
        ASSERT_GE(out, 0);
        EXPECT_EQ(save_on_standard_output(out, save), 0);
        ::close(out);
        EXPECT_EQ(dir.contents("run.log"), c.after);
        EXPECT_EQ(tree(dir), (std::vector<std::string>{"run.log", "stdout"}));
        EXPECT_TRUE(fs::is_symlink(name));
    }

    {
        SCOPED_TRACE("| a pipe");
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        EXPECT_EQ(save_on_standard_output(ends[1], save), 0);
        ::close(ends[1]);
        std::string got(64, '\0');
        got.resize(static_cast<size_t>(::read(ends[0], got.data(), got.size())));
        ::close(ends[0]);
        EXPECT_EQ(got, "printed\nsaved\n");
    }

    {
        // The shell's file is deleted before the save: /proc shows its name
        // as "run.log (deleted)", and no new file by that name (nor by any
        // other) may take the stream's place.
        SCOPED_TRACE("> a deleted file");
        const int out =
            ::open(dir.path("gone.log").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(out, 0);
        ::unlink(dir.path("gone.log").c_str());
        EXPECT_EQ(save_on_standard_output(out, save), 0);
        std::string got(64, '\0');
        got.resize(static_cast<size_t>(::pread(out, got.data(), got.size(), 0)));
        ::close(out);
        EXPECT_EQ(got, "printed\nsaved\n");
        EXPECT_EQ(tree(dir), (std::vector<std::string>{"run.log", "stdout"}));
        EXPECT_TRUE(fs::is_symlink(name));
    }
}

// Standard input read from the file: the file is written where it is, not
// replaced by another (the same file, the same inode).
TEST(OutputNames, StandardInputFromTheFileIsWrittenInPlace) {
    TempDir dir{"names"};
    dir.put("in.txt", "typed contents\n");
    fs::create_symlink("/proc/self/fd/0", dir.path("stdin"));
    struct stat before {};
    ASSERT_EQ(::stat(dir.path("in.txt").c_str(), &before), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open(dir.path("in.txt").c_str(), O_RDONLY);
        if (in < 0 || ::dup2(in, STDIN_FILENO) < 0) ::_exit(3);
        ::_exit(save_text(dir.path("stdin"), "saved\n").ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat after {};
    ASSERT_EQ(::stat(dir.path("in.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(dir.contents("in.txt"), "saved\n");
    EXPECT_EQ(tree(dir), (std::vector<std::string>{"in.txt", "stdin"}));
}

// A descriptor of the process on a deleted file, other than its standard
// streams: /proc names the file "held.txt (deleted)", a name that no file
// has, so the file itself is written and no new one is made.
// /proc's links report a size of 64 whatever they hold, so the file's name
// is also made longer than that.
TEST(OutputNames, ADeletedFileHeldOpenIsWrittenInPlace) {
    for (const std::string& name : {std::string("held.txt"), std::string(120, 'h') + ".txt"}) {
        TempDir dir{"names"};
        const int held = ::open(dir.path(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::write(held, "old contents\n", 13), 13);
        ::unlink(dir.path(name).c_str());
        fs::create_symlink("/proc/self/fd/" + std::to_string(held), dir.path("held"));
        const SaveResult saved = save_text(dir.path("held"), "saved\n");
        EXPECT_TRUE(saved.ok) << saved.message;
        std::string got(64, '\0');
        got.resize(static_cast<size_t>(::pread(held, got.data(), got.size(), 0)));
        ::close(held);
        EXPECT_EQ(got, "saved\n") << name;
        EXPECT_EQ(tree(dir), std::vector<std::string>{"held"}) << name;
    }
}

TEST(OutputNames, ADeviceThatTakesNoByteIsFoundBeforeWriting) {
    TempDir dir{"names"};
    const std::string full = dir.path("full");
    const std::string null = dir.path("null");
    if (!test::make_device(full, test::kFullDevice) || !test::make_device(null, test::kNullDevice))
        GTEST_SKIP() << "mknod is not allowed here";
    PlatformFile file;
    ASSERT_TRUE(file.open_write(full));
    EXPECT_FALSE(file.takes_bytes());
    EXPECT_EQ(file.error(), full + ": No space left on device");
    ASSERT_TRUE(file.open_write(null));
    EXPECT_TRUE(file.takes_bytes());
    dir.put("plain.txt", "");
    ASSERT_TRUE(file.open_write(dir.path("plain.txt")));
    EXPECT_TRUE(file.takes_bytes());
    EXPECT_TRUE(file.close());
    EXPECT_EQ(dir.contents("plain.txt"), "") << "the check writes nothing";
}

}  // namespace
}  // namespace h112
