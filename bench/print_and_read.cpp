// Printing and reading through h112-run, the machine on a terminal: the
// real h112-run types 200,000 keys, lines of 63 letters and Enter, for the
// echo program (programs/src/echo.asm) with its last word changed to halt
// at the key ^, not at Enter (--input-file); the program reads each key and
// has it echoed, then
// ^, on which it halts. Its
// standard output is a pipe that the benchmark reads to the end. The
// yardstick is a plain interpreter doing the same: the switch interpreter
// of bench/switch_interpreter.cpp with a keyboard read and a printer of its
// own, which writes every character to the pipe as it is printed, in a
// child process as well. Rounds of the two in turn, pinned to one core (the
// children inherit the core): characters a second, and the ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/suites.h"
#include "bench/switch_interpreter.h"
#include "cpu/instructions.h"
#include "cpu/io_words.h"
#include "platform/file.h"
#include "storage/word_file.h"

namespace h112::bench {

namespace {

constexpr int32_t kKeys = 200'000;
constexpr int32_t kEnter = 0215;
constexpr int32_t kLineLength = 64;     // 63 letters and Enter
constexpr int32_t kHaltKeyWord = 0207;  // the key the echo program halts at
constexpr int32_t kHaltKey = 0336;      // ^ as the teletype keyboard delivers it

// The interpreter's own teletype: a key from the typed text, capitals with
// the bit 0200 and the echo, as the teletype keyboard gives them, and the
// printer writing each character to `out` as it comes.
class PlainTeletype {
  public:
    PlainTeletype(const std::string& typed, int out) : typed_(typed), out_(out) {}

    // Runs the program from P until HLT; false when it used another device
    // or a write failed.
    bool run(MachineState& s) {
        for (;;) {
            const SwitchRun run = run_switch_interpreter(s, int64_t{1} << 40);
            if (run.stop == SwitchStop::Halt) return true;
            if (run.stop != SwitchStop::Io) return false;
            bool skip = false;
            if (s.W == kKRD) {
                if (next_ < typed_.size()) {
                    int32_t c = static_cast<unsigned char>(typed_[next_++]);
                    if (c == '\n') c = kEnter;
                    if (c >= 'a' && c <= 'z') c -= 040;
                    if (c != kEnter) c += 0200;
                    s.A = c;
                    if (!print(c)) return false;
                    skip = true;
                }
            } else if (s.W == kPRT) {
                if (!print(s.A)) return false;
                skip = true;
            } else {
                return false;
            }
            if (skip) s.P = (s.P + 1) & kAddressMask;
        }
    }

  private:
    bool print(int32_t c) {
        c &= 0177;
        const char byte = c == 13 ? '\n' : static_cast<char>(c);
        return ::write(out_, &byte, 1) == 1;
    }
    const std::string& typed_;
    size_t next_ = 0;
    int out_;
};

// Starts `child` in a process of its own with its standard output a pipe,
// reads the pipe to its end, and waits for the process: the seconds all
// that took, or a negative number when the child failed.
template <class Child>
double seconds_of_child(Child child) {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::close(ends[0]);
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[1]);
        ::_exit(child() ? 0 : 1);
    }
    ::close(ends[1]);
    std::vector<char> buffer(size_t{1} << 16);
    for (;;) {
        const ssize_t got = ::read(ends[0], buffer.data(), buffer.size());
        if (got > 0) continue;
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = seconds_between(start, Clock::now());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void print_and_read(benchmark::State& state) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/h112-keys.XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) {
        state.SkipWithError("cannot make a scratch directory");
        return;
    }
    const std::string keys_file = dir + "/keys.txt";
    const std::string image_file = dir + "/echo.112";
    struct Scratch {
        const std::string& dir;
        std::vector<std::string> files;
        ~Scratch() {
            for (const std::string& f : files) ::unlink(f.c_str());
            ::rmdir(dir.c_str());
        }
    } scratch{dir, {keys_file, image_file}};
    std::string typed;
    for (int32_t i = 1; i < kKeys; ++i)
        typed.push_back(i % kLineLength == 0 ? '\n' : static_cast<char>('a' + i % 26));
    typed.push_back('^');
    {
        std::ofstream keys(keys_file, std::ios::binary | std::ios::trunc);
        keys << typed;
        if (!keys) {
            state.SkipWithError(("cannot write " + keys_file).c_str());
            return;
        }
    }
    // The echo program (programs/src/echo.asm) at 0200, halting at ^.
    auto image = std::make_unique<MachineState>();
    const int32_t echo[] = {kKRD, 01600, 0005, 02207, 0202, 01600, 0000, kEnter};
    for (size_t i = 0; i < std::size(echo); ++i) image->main_memory[0200 + i] = echo[i];
    image->main_memory[kHaltKeyWord] = kHaltKey;
    {
        std::ofstream out(image_file, std::ios::binary | std::ios::trunc);
        out << written_words(image->main_memory);
        if (!out) {
            state.SkipWithError(("cannot write " + image_file).c_str());
            return;
        }
    }
    image->P = 0200;
    image->running = 1;

    const auto run_tool = [&] {
        const std::string binary = H112_RUN_BINARY;
        ::execl(binary.c_str(), binary.c_str(), "--image", image_file.c_str(), "--start", "200",
                "--input-file", keys_file.c_str(), "--max-steps", "100000000000",
                static_cast<char*>(nullptr));
        return false;
    };
    const auto run_plain = [&] {
        auto s = std::make_unique<MachineState>(*image);
        PlainTeletype teletype(typed, STDOUT_FILENO);
        return teletype.run(*s);
    };
    const double characters = kKeys;
    std::vector<double> tool, plain;
    const PinnedToOneCore pinned;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            const double by_tool = seconds_of_child(run_tool);
            const double by_plain = seconds_of_child(run_plain);
            if (by_tool <= 0 || by_plain <= 0) {
                state.SkipWithError(by_tool <= 0 ? "h112-run failed"
                                                 : "the plain interpreter failed");
                return;
            }
            tool.push_back(characters / by_tool);
            plain.push_back(characters / by_plain);
        }
    }
    state.counters["chars/s"] = median_of(tool);
    state.counters["plain_chars/s"] = median_of(plain);
    report_ratio(state, "chars/plain", ratio_spread(tool, plain));
}

}  // namespace

void register_print_and_read() {
    register_once(bench_name("print_and_read", "echo"), print_and_read);
}

}  // namespace h112::bench
