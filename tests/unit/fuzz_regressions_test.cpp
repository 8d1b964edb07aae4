// The fuzz targets' checks in the normal build: the models they hold
// against the manual's examples, every seed of fuzz/corpus/, and every input
// the fuzzers found, replayed through the check of its target.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/assembler_check.h"
#include "fuzz/break_field_check.h"
#include "fuzz/check_support.h"
#include "fuzz/dap_reader_check.h"
#include "fuzz/machine_check.h"
#include "fuzz/models.h"
#include "fuzz/run_loop_check.h"
#include "fuzz/word_reader_check.h"

namespace h112::fuzz {
namespace {

namespace fs = std::filesystem;

// Where the tests keep their files.
fs::path test_files() {
    const char* base = std::getenv("H112_TEST_TMP");
    return base != nullptr && *base != '\0' ? fs::path(base) : fs::temp_directory_path();
}

std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string replay(std::string_view target, std::span<const uint8_t> input, const ScratchDir& dir) {
    if (target == "word_reader") return check_word_reader(input, dir.path());
    if (target == "machine") return check_machine(input, dir);
    if (target == "break_field") return check_break_field(input);
    if (target == "assembler") return check_assembler(input);
    if (target == "run_loop") return check_run_loop(input, dir);
    if (target == "dap_reader") return check_dap_reader(input);
    return "no target " + std::string(target);
}

// The working directory a replay starts in, holding a tape and a memory
// image of the user's under the machine's own names: the checks work in
// directories of their own, so these stay as they are and nothing is added.
class UserDirectory {
  public:
    UserDirectory() : in_(dir_) {
        for (const auto& [name, bytes] : kept_) write_file(name, bytes);
    }

    // What differs from the files it started with; "" for nothing.
    std::string changes() const {
        std::string out;
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            found[entry.path().filename().string()] = read_file(entry.path().string());
        for (const auto& [name, bytes] : found)
            if (!kept_.contains(name)) out += name + " added; ";
        for (const auto& [name, bytes] : kept_)
            if (!found.contains(name))
                out += name + " removed; ";
            else if (found[name] != bytes)
                out += name + " now holds \"" + found[name] + "\"; ";
        return out;
    }

  private:
    const std::map<std::string, std::string> kept_{{"cassette.112", " 1 2 3 "},
                                                   {"mainmem.112", " 4 5 6 "}};
    const ScratchDir dir_{test_files()};
    const InScratchDir in_;
};

// The models are the oracles of the fuzzers: they must give what the
// manual gives for its examples and for the rules' edge cases.
TEST(FuzzModels, GiveTheManualsValues) {
    EXPECT_EQ(model::word_file_numbers("+7 -12 3.5 2.5 -2.5 12-3 --4 .5 1.2.3 - 5 1e3 -2.51"),
              (std::vector<int32_t>{7, -12, 4, 2, -2, 12, 0, 5, 1, 0, 5, 1, 3, -3}));
    EXPECT_EQ(model::word_file_numbers("99999999999 -99999999999 2147483647.5 -2147483648.5"),
              (std::vector<int32_t>{2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1}));
    EXPECT_EQ(model::word_file_numbers("no digits here"), std::vector<int32_t>{});

    const struct {
        std::string_view text;
        int32_t address;
    } breaks[] = {{"17", 15},   {"777", 511}, {"17777", 8191}, {"20000", 8192},
                  {"19", 17},   {"017", 15},  {"-17", 15},     {" 7", 7},
                  {"7ab", 7},   {"ab", 0},    {"+7", 0},       {"12.5", 10},
                  {"13.5", 12}, {"", -1},     {"\t-0.5", 0},   {" ", 0}};
    for (const auto& b : breaks)
        EXPECT_EQ(model::break_address(b.text), b.address) << "\"" << b.text << "\"";

    EXPECT_EQ(model::cassette_name(".prog").name, "prog");
    EXPECT_EQ(model::cassette_name(".prog").unmarked, 0);
    EXPECT_EQ(model::cassette_name("prog").unmarked, 1);
    EXPECT_EQ(model::cassette_name(std::string(300, 'x')).name.size(), 254u);
}

TEST(FuzzSeeds, EachPassesTheCheckOfItsTarget) {
    const fs::path source = fs::path(__FILE__).parent_path() / ".." / "..";
    const ScratchDir dir(test_files());
    const UserDirectory start;
    for (const char* target :
         {"word_reader", "machine", "break_field", "assembler", "run_loop", "dap_reader"}) {
        // The assembler is seeded with the program library's sources and
        // routines too.
        std::vector<fs::path> folders{source / "fuzz" / "corpus" / target};
        if (std::string(target) == "assembler") {
            folders.push_back(source / "programs" / "src");
            folders.push_back(source / "programs" / "lib");
        }
        int seeds = 0;
        for (const fs::path& folder : folders)
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string input = read_file(entry.path().string());
                EXPECT_EQ(replay(target, bytes_of(input), dir), "") << entry.path();
                ++seeds;
            }
        EXPECT_GT(seeds, 0) << "no seeds for " << target;
    }
    EXPECT_EQ(start.changes(), "");
}

// The inputs with which the fuzzers found faults, each replayed through the
// check of its target.
TEST(FuzzRegressions, EachPassesTheCheckOfItsTarget) {
    const struct {
        const char* target;
        const char* fault;
        std::vector<uint8_t> input;
    } findings[] = {
        {"machine",
         "a program writing a tape that is a FIFO with no reader: the open for writing took the "
         "FIFO for reading too, so once the pipe was full (64 KiB) the write waited for ever, "
         "and the machine with it (this test then never ends)",
         {
             12,   0x80, 0x00,     // the script's length; the words go to 0200, where P starts
             5,    18,             // the cassette's name "f"
             9,    1,              // a FIFO f.112, with no reader
             10,   6,    2,    1,  // print delay 0, a look every 64 instructions
             2,    4,    2,    8,  // RN/STP, START
             0xc8, 0x08,           // 0200 TOW      open the tape for writing
             0x88, 0x08,           // 0201 TWR      write A (skips the next word)
             0x00, 0x00,           // 0202 HLT
             0x81, 0x03,           // 0203 JMP 0201 until the budget's RN/STP
         }},
        {"run_loop",
         "a program making a tape operation of its own words: the check ran in the directory "
         "it was started in, and the program's tape replaced the cassette.112 there",
         {
             6,    0x80, 0x00,  // at 6 Superfast, P = 0200
             0xc8, 0x08,        // A = 04310, TOW
             0,    0,    0,     // no break; 2500 instructions
             0,    0,           // no keys, no pokes
             0x81, 0x02,        // 0200 STA 0201   the TOW of A made an instruction
             0x01, 0x00,        // 0201
             0x90, 0x04,        // 0202 ADD 0220   A = 04312, the close
             0x88, 0x02,        // 0203 STA 0210
             0x91, 0x01,        // 0204 LDA 0221
             0x88, 0x08,        // 0205 TWR        writes the 5 (skips the next word)
             0x01, 0x00,        // 0206
             0x01, 0x00,        // 0207
             0x01, 0x00,        // 0210            the close
             0x00, 0x00,        // 0211 HLT
             0x01, 0x00, 0x01, 0x00, 0x01, 0x00,  // 0212 to 0214
             0x01, 0x00, 0x01, 0x00, 0x01, 0x00,  // 0215 to 0217
             0x02, 0x00,                          // 0220
             0x05, 0x00,                          // 0221
         }},
        {"assembler",
         "text after ELSE with bytes above 0x7E: the expander quoted them in its message, which "
         "was then no printable text",
         {'I',  'F', ' ', '1', '\n', 'E', 'L', 'S', 'E', ' ', 0xff,
          0xfe, 'T', 'C', 'L', '\n', 'E', 'N', 'D', 'I', 'F', '\n'}},
    };
    const ScratchDir dir(test_files());
    const UserDirectory start;
    for (const auto& f : findings) {
        EXPECT_EQ(replay(f.target, f.input, dir), "") << f.target << ": " << f.fault;
        EXPECT_EQ(start.changes(), "") << f.target << ": " << f.fault;
    }
}

}  // namespace
}  // namespace h112::fuzz
