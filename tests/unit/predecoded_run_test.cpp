// The run loop on predecoded memory, threaded or through the switch, with
// and without counting loops run at once, against the machine's own
// definition of a run (fuzz/run_loop_check.h): random memory images with
// I/O, typed input, breaks, every speed and words written into memory
// while the program runs, and the programs at the edges of what is
// predecoded, must end in the same machine, with the lamps shown at the
// same moments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cpu/instructions.h"
#include "cpu/predecoded.h"
#include "cpu/run_control.h"
#include "fuzz/run_loop_check.h"
#include "panel/controls.h"
#include "test_machine.h"

namespace h112 {
namespace {

using fuzz::check_run_case;
using fuzz::difference;
using fuzz::kRunWays;
using fuzz::run_case;
using fuzz::RunCase;
using fuzz::RunPoke;
using fuzz::RunWay;
using fuzz::without_tapes;
using test::TestMachine;

// Where the runs work: a program may make a tape operation out of its own
// words.
const fuzz::ScratchDir& scratch() {
    const char* base = std::getenv("H112_TEST_TMP");
    static const fuzz::ScratchDir dir(base != nullptr && *base != '\0'
                                          ? std::filesystem::path(base)
                                          : std::filesystem::temp_directory_path());
    return dir;
}

// The generator's numbers as 32-bit words.
struct Random {
    std::mt19937 engine;
    explicit Random(uint32_t seed) : engine(seed) {}
    uint32_t operator()() { return static_cast<uint32_t>(engine()); }
};

int32_t random_word(Random& rng) {
    const uint32_t kind = rng() % 100;
    if (kind < 3) return static_cast<int32_t>(rng());  // anything a word file may hold
    int32_t w = without_tapes(static_cast<int32_t>(rng() % 010000));
    if (w == kHLT && rng() % 4 != 0) w = 01;
    return w;
}

// A random case, and where it planted counting loops.
struct RandomCase {
    RunCase run;
    std::vector<int32_t> loops;
};

RandomCase make_case(uint32_t seed) {
    RandomCase random;
    RunCase& c = random.run;
    std::vector<int32_t>& loops = random.loops;
    Random rng(seed);
    for (int32_t& w : c.memory) w = random_word(rng);
    // Counting loops, some in the lower bank where they are run at once,
    // some with the JMP in the next page or the counter in page zero.
    const int32_t loop_count = static_cast<int32_t>(rng() % 4);
    for (int32_t i = 0; i < loop_count; ++i) {
        const int32_t a = static_cast<int32_t>(rng() % (kMemoryWords - 2));
        const int32_t counter_offset = static_cast<int32_t>(rng() % 0200);
        const bool current_page = rng() % 2 == 0;
        int32_t counter = current_page ? ((a + 1) & 07600) + counter_offset : counter_offset;
        if (a >= kBankWords) counter += kBankWords;
        if (counter == a || counter == a + 1) continue;
        const int32_t jump_page = (a + 2) & 07600;
        if ((a & 07600) != jump_page && (a & 07600) != 0) continue;  // JMP cannot reach it
        c.memory[static_cast<size_t>(a)] = kISZ | (current_page ? kPageBit : 0) | counter_offset;
        c.memory[static_cast<size_t>(a + 1)] =
            kJMP | ((a & 07600) != 0 ? kPageBit : 0) | (a & kOffsetField);
        c.memory[static_cast<size_t>(counter)] = static_cast<int32_t>(
            rng() % 3 == 0 ? rng() : 010000 - 1 - rng() % 64);  // often near the skip
        loops.push_back(a);
    }
    c.P = static_cast<int32_t>(rng() % kMemoryWords);
    if (!loops.empty() && rng() % 2 == 0) c.P = loops[rng() % loops.size()];
    c.A = rng() % 8 == 0 ? static_cast<int32_t>(rng()) : static_cast<int32_t>(rng() % 010000);
    c.carry = static_cast<int32_t>(rng() % 2);
    c.upper_bank = c.P >= kBankWords ? 1 : static_cast<int32_t>(rng() % 2);
    c.speed = static_cast<int32_t>(seed % kSpeedPresets.size());
    // At "0 Slowest" every instruction ends a stretch and redraws the lamps:
    // fewer of them say as much.
    if (c.speed == 0) c.instructions = 2000;
    switch (rng() % 6) {
        case 0: c.break_address = kBreakWindowClosed; break;
        case 1: c.break_address = kBreakFieldEmpty; break;
        case 2: c.break_address = c.P; break;  // passed at once, stops next time round
        case 3:
            if (!loops.empty()) {
                // At the ISZ, at the JMP, or where the loop comes out.
                c.break_address = loops[0] + static_cast<int32_t>(rng() % 3);
                break;
            }
            [[fallthrough]];
        default: c.break_address = static_cast<int32_t>(rng() % kMemoryWords); break;
    }
    for (uint32_t n = rng() % 12; n > 0; --n) c.typed += static_cast<char>('A' + rng() % 26);
    if (rng() % 3 == 0) c.typed += '\r';
    for (uint32_t n = rng() % 4; n > 0; --n) {
        RunPoke p{1 + rng() % 20000, static_cast<int32_t>(rng() % kMemoryWords), random_word(rng)};
        if (!loops.empty() && rng() % 2 == 0) {
            // Into a loop: its counter, its JMP or its ISZ.
            const int32_t a = loops[rng() % loops.size()];
            const int32_t isz = c.memory[static_cast<size_t>(a)];
            p.address = rng() % 3 == 0
                            ? a + static_cast<int32_t>(rng() % 2)
                            : static_cast<int32_t>(effective_address(
                                  Registers{0, a + 1, 0, 0, a >= kBankWords, 1}, c.memory, isz));
        }
        c.pokes.push_back(p);
    }
    std::sort(c.pokes.begin(), c.pokes.end(),
              [](const RunPoke& x, const RunPoke& y) { return x.after < y.after; });
    return random;
}

TEST(PredecodedRun, RandomMachinesEndAsSingleStepsEnd) {
    constexpr uint32_t kCases = 1000;
    for (uint32_t seed = 1; seed <= kCases; ++seed) {
        const std::string d = check_run_case(make_case(seed).run, scratch());
        ASSERT_EQ(d, "") << "seed " << seed;  // one machine's story is enough
    }
}

// Programs at the edges of what is predecoded: the last words of the lower
// bank, returns and jumps into the upper bank and past the end of memory,
// a counting loop leaving at the break address.
TEST(PredecodedRun, TheEdgesOfTheLowerBank) {
    struct Program {
        const char* name;
        int32_t P, upper_bank, break_address;
        std::vector<std::pair<int32_t, std::vector<int32_t>>> words;
    };
    const Program programs[] = {
        {"JMS to the last word of the bank", 07700, 0, 010000, {{07700, {03777}}}},
        {"JMS I to the last word of memory", 07700, 1, -2, {{07700, {07601}}, {07601, {07777}}}},
        {"JMP I into the upper bank", 0100, 1, -2, {{0100, {05501, 0200}}}},
        {"skips up to the bank's end",
         07770,
         0,
         -2,
         {{07770, {0300, 0300, 0300, 0300, 0300, 0300, 0300, 0300}}}},
        {"ISZ skipping to 07777", 07775, 0, -2, {{07775, {03201}}, {07601, {07777}}}},
        {"a loop leaving at the break",
         0300,
         0,
         0302,
         {{0300, {03310, 01700, 0}}, {0310, {07000}}}},
        {"a loop whose JMP is the break",
         0300,
         0,
         0301,
         {{0300, {03310, 01700, 0}}, {0310, {07000}}}},
        {"a loop counting itself", 0300, 0, -2, {{0300, {03300, 01700, 0}}}},
        {"a loop across a page", 0177, 0, -2, {{0177, {03020, 01177, 0}}, {020, {07770}}}},
    };
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        RunCase c;
        c.memory.fill(01);
        for (const auto& [address, words] : program.words) {
            int32_t a = address;
            for (int32_t w : words) c.memory[static_cast<size_t>(a++)] = w;
        }
        c.P = program.P;
        c.upper_bank = program.upper_bank;
        c.speed = kStandardSpeed;
        c.break_address = program.break_address;
        EXPECT_EQ(check_run_case(c, scratch()), "");
    }
}

// A table kept from one run to the next, as the machine keeps it, while
// the program is changed in between: every entry is checked against
// memory before it runs.
TEST(PredecodedRun, ATableKeptAcrossRunsFollowsEveryChangeOfMemory) {
    for (const RunWay& way : kRunWays) {
        if (!way.predecoded) continue;
        SCOPED_TRACE(way.name);
        PredecodedMemory table(way.options);
        for (uint32_t seed = 5001; seed <= 5040; ++seed) {
            RunCase c = make_case(seed).run;
            c.pokes.clear();
            ASSERT_EQ(difference(run_case(c, nullptr, true, scratch()),
                                 run_case(c, &table, false, scratch())),
                      "")
                << "seed " << seed;
        }
    }
}

// 0200 LDA 0220; 0201 ADD 0221; 0202 STA 0201 (the ADD becomes the sum, a
// different instruction each turn); 0203 ISZ 0222; 0204 JMP 0200; 0205 HLT.
TEST(PredecodedRun, AProgramRewritingAnInstructionItHasRun) {
    RunCase c;
    c.memory.fill(01);
    const int32_t program[] = {0620, 02221, 01201, 03222, 01600, 0};
    std::copy(std::begin(program), std::end(program), c.memory.begin() + 0200);
    c.memory[0220] = 02221;
    c.memory[0221] = 0;
    c.memory[0222] = 07000;
    c.P = 0200;
    c.instructions = 1'000'000;
    EXPECT_EQ(check_run_case(c, scratch()), "");
    const fuzz::RunOutcome o = run_case(c, nullptr, true, scratch());
    EXPECT_EQ(o.result.stop, RunStop::Halt);
    EXPECT_EQ(o.machine.state.P, 0206);
}

// The panel's STORE writes into the counter of a loop that an earlier run
// stopped in the middle of; the next run counts from the stored value.
TEST(PredecodedRun, ThePanelStoresIntoARunningLoopsCounterBetweenRuns) {
    TestMachine t;
    t.load(0200, {03210, 01600, 0});  // ISZ 0210; JMP 0200; HLT
    t.s.main_memory[0210] = 0;
    t.s.P = 0200;
    t.s.running = 1;
    run_loop(t.s, t.m, 1001);  // 501 ISZs: the counter is 0765, P at the JMP
    EXPECT_EQ(t.s.main_memory[0210], 0765);
    EXPECT_EQ(t.s.P, 0201);

    // The operator stops the machine, stores 07775 at 0210, sets P back to
    // the JMP and runs on, all with the panel's buttons.
    t.s.running = 0;
    const auto press = [&](std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) {
            t.platform.click(t.panel(), id);
            t.platform.poll_events();
        }
    };
    press({kRegW, kClear, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 42});  // W = 07775
    press({kRegP, kClear, 35, 39});                                      // P = 0210
    press({kStore, kStart});
    EXPECT_EQ(t.s.main_memory[0210], 07775);
    press({kRegP, kClear, 35, 42});  // P = 0201
    press({kRunStop, kStart});
    EXPECT_EQ(t.s.running, 0);
    EXPECT_EQ(t.s.P, 0203);
    // JMP, ISZ (07776), JMP, ISZ (07777), JMP, ISZ (0: skip), HLT.
    EXPECT_EQ(t.s.main_memory[0210], 0);
    EXPECT_EQ(t.s.W, kHLT);
}

// --- Across the ends of the banks -------------------------------------------

// The words around 07777/010000 and around 017777/0, where the fetch and a
// skip move P across a bank's end and set or clear the bank flag.
constexpr std::pair<int32_t, int32_t> kEdgeWindows[] = {
    {07700, 010100}, {017700, kMemoryWords}, {0, 0100}};

int32_t in_edge_window(Random& rng) {
    const auto& [from, to] = kEdgeWindows[rng() % std::size(kEdgeWindows)];
    return from + static_cast<int32_t>(rng() % static_cast<uint32_t>(to - from));
}

// A word for those windows: mostly skips, jumps and subroutine calls that
// stay in the window's page or go through a pointer of page zero, ISZs,
// the bank codes, stores into the window (the program rewriting itself).
int32_t edge_word(Random& rng) {
    const int32_t offset = static_cast<int32_t>(rng() % 0200);
    switch (rng() % 10) {
        case 0:
        case 1: return kSkipGroup | (rng() % 2 == 0 ? kSKIP : static_cast<int32_t>(rng() % 0200));
        case 2: return (rng() % 2 == 0 ? kJMP : kJMS) | kPageBit | offset;
        case 3: return (rng() % 2 == 0 ? kJMP : kJMS) | kIndirectBit | (0100 + offset % 0100);
        case 4: return kISZ | kPageBit | offset;
        case 5: return kSTA | kPageBit | offset;
        case 6: {
            constexpr int32_t kBankCodes[] = {kSBK, kSBK2, kRBK, kRCY, kCLA, kCMA};
            return kBankCodes[rng() % std::size(kBankCodes)];
        }
        default: return random_word(rng);
    }
}

RunCase make_edge_case(uint32_t seed) {
    Random rng(seed);
    RunCase c;
    c.memory.fill(01);
    for (const auto& [from, to] : kEdgeWindows)
        for (int32_t a = from; a < to; ++a) c.memory[static_cast<size_t>(a)] = edge_word(rng);
    // The pointers of page zero, in both banks, name the windows' words,
    // some with bits beyond twelve (a word file may hold them) that name
    // the upper bank whatever the bank flag says.
    for (int32_t a = 0100; a < 0200; ++a) {
        for (const int32_t bank : {0, kBankBit}) {
            int32_t pointer = in_edge_window(rng);
            if (rng() % 2 == 0) pointer &= kWordMask;
            c.memory[static_cast<size_t>(bank | a)] = pointer;
        }
    }
    c.P = in_edge_window(rng);
    c.A = static_cast<int32_t>(rng() % 010000);
    c.carry = static_cast<int32_t>(rng() % 2);
    c.upper_bank = static_cast<int32_t>(rng() % 2);
    c.speed = static_cast<int32_t>(seed % kSpeedPresets.size());
    if (c.speed == 0) c.instructions = 2000;
    c.break_address = rng() % 3 == 0 ? in_edge_window(rng) : kBreakWindowClosed;
    for (uint32_t n = rng() % 4; n > 0; --n)
        c.pokes.push_back({1 + rng() % 5000, in_edge_window(rng), edge_word(rng)});
    std::sort(c.pokes.begin(), c.pokes.end(),
              [](const RunPoke& x, const RunPoke& y) { return x.after < y.after; });
    return c;
}

TEST(PredecodedRun, RandomProgramsAcrossTheEndsOfTheBanksEndAsSingleStepsEnd) {
    for (uint32_t seed = 1; seed <= 600; ++seed)
        ASSERT_EQ(check_run_case(make_edge_case(seed), scratch()), "") << "seed " << seed;
}

// Programs at the edges of the upper bank, each with the bank flag and P
// that single steps leave (checked first, so that each shows its edge),
// which every way of running must leave too. All but those that test how a
// run begins are led in by 0100 words of no operation before P, so that
// their edge falls inside a stretch, not where one begins.
TEST(PredecodedRun, TheEdgesOfTheUpperBank) {
    constexpr int32_t kNoBreak = kBreakWindowClosed;
    struct Program {
        const char* name;
        int32_t P, upper_bank, break_address;
        uint64_t instructions;
        std::vector<std::pair<int32_t, std::vector<int32_t>>> words;
        int32_t final_P, final_bank;
    };
    // CLA; SBK at 010201: the flag cleared in the upper bank.
    const std::pair<int32_t, std::vector<int32_t>> sbk{010200, {kCLA, kSBK, 01, 01}};
    const Program programs[] = {
        {"SBK with an even A, then the break", 010200, 1, 010202, 100, {sbk}, 010202, 0},
        {"SBK with an even A, then the end of the run", 010200, 1, kNoBreak, 2, {sbk}, 010202, 0},
        {"SBK with an even A, then a fetch", 010200, 1, kNoBreak, 3, {sbk}, 010203, 1},
        {"RBK in the upper bank", 010200, 0, kNoBreak, 2, {{010200, {kRBK, 01}}}, 010202, 1},
        {"a run begun in the upper bank with the flag clear, one instruction",
         010200,
         0,
         kNoBreak,
         1,
         {},
         010201,
         1},
        {"a run begun there with the flag clear", 010200, 0, kNoBreak, 50, {}, 010262, 1},
        {"JMP I through a word naming the upper bank, the flag clear, then the break",
         0200,
         0,
         010300,
         100,
         {{0200, {kJMP | kIndirectBit | 050}}, {050, {010300}}},
         010300,
         0},
        {"JMP I through a word naming the upper bank, the flag clear, then on",
         0200,
         0,
         kNoBreak,
         3,
         {{0200, {kJMP | kIndirectBit | 050}}, {050, {010300}}},
         010302,
         1},
        {"JMS I through a word naming the upper bank, then the end of the run",
         0200,
         0,
         kNoBreak,
         1,
         {{0200, {kJMS | kIndirectBit | 050}}, {050, {010300}}},
         010301,
         0},
        {"JMP to 07777 with the flag clear, then the break",
         07700,
         0,
         07777,
         100,
         {{07700, {kJMP | kPageBit | 0177}}},
         07777,
         0},
        {"JMP to 07777 with the flag clear, then on",
         07700,
         0,
         kNoBreak,
         2,
         {{07700, {kJMP | kPageBit | 0177}}},
         010000,
         1},
        {"skips across the end of memory",
         017770,
         1,
         kNoBreak,
         5,
         {{017770, {0300, 0300, 0300, 0300, 0300, 0300, 0300, 0300}}},
         01,
         0},
        {"JMS to the last word of memory",
         017700,
         1,
         kNoBreak,
         2,
         {{017700, {kJMS | kPageBit | 0177}}},
         01,
         0},
        {"ISZ skipping past the end of memory",
         017776,
         1,
         kNoBreak,
         1,
         {{017776, {kISZ | 0123}}, {010123, {07777}}},
         0,
         0},
        {"a loop in the upper bank leaving at the break",
         010300,
         1,
         010302,
         100000,
         {{010300, {03310, 01700, 0}}, {010310, {07000}}},
         010302,
         1},
        {"a loop at the end of the upper bank",
         017774,
         1,
         kNoBreak,
         20,
         {{017774, {kISZ | 0020, kJMP | kPageBit | 0174}}, {010020, {07770}}},
         03,
         0},
    };
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        RunCase c;
        c.memory.fill(01);
        for (const auto& [address, words] : program.words) {
            int32_t a = address;
            for (int32_t w : words) c.memory[static_cast<size_t>(a++)] = w;
        }
        const bool led_in = std::string(program.name).find("begun") == std::string::npos;
        c.P = program.P - (led_in ? 0100 : 0);
        c.upper_bank = program.upper_bank;
        c.break_address = program.break_address;
        c.instructions = program.instructions + (led_in ? 0100 : 0);
        const fuzz::RunOutcome by_steps = run_case(c, nullptr, true, scratch());
        EXPECT_EQ(by_steps.machine.state.P, program.final_P);
        EXPECT_EQ(by_steps.machine.state.upper_bank, program.final_bank);
        for (const int32_t speed : {0, kStandardSpeed, 6}) {
            c.speed = speed;
            EXPECT_EQ(check_run_case(c, scratch()), "") << "speed " << speed;
        }
    }
}

// Programs that rewrite their own instructions, in the lower bank and moved
// whole into the upper one (the flag clear or set at the start), with and
// without words written from outside while they run.
TEST(PredecodedRun, ProgramsRewritingThemselvesInBothBanks) {
    struct Program {
        const char* name;
        std::vector<std::pair<int32_t, std::vector<int32_t>>> words;
        int32_t rewritten;  // the instruction the program rewrites
    };
    const Program programs[] = {
        {"a store into the next instruction",
         {{0200, {0604, 02220, 02621, 01204, 0400, 02222, 01222, 01600}}, {0220, {1, 0577, 0}}},
         0204},
        {"a store over itself", {{0200, {0620, 01201, 01601}}, {0220, {02221, 5}}}, 0201},
        {"ISZ on its own jump", {{0200, {03201, 01700, 0}}, {0377, {01600}}}, 0201},
        {"JMS writing the return into a word it then runs",
         {{0200, {03610}}, {0211, {03620, 01610, 01600}}, {0220, {07770}}},
         0210},
        {"an ADD that becomes its own sum",
         {{0200, {0620, 02221, 01201, 03222, 01600, 0}}, {0220, {02221, 0, 07000}}},
         0201},
    };
    for (const Program& program : programs) {
        for (const int32_t bank : {0, kBankBit}) {
            for (const bool pokes : {false, true}) {
                SCOPED_TRACE(std::string(program.name) + (bank != 0 ? ", upper bank" : "") +
                             (pokes ? ", words written from outside" : ""));
                RunCase c;
                c.memory.fill(01);
                for (const auto& [address, words] : program.words) {
                    int32_t a = address | bank;
                    for (int32_t w : words) c.memory[static_cast<size_t>(a++)] = w;
                }
                const int32_t rewritten = program.rewritten | bank;
                if (pokes) {
                    const int32_t original = c.memory[static_cast<size_t>(rewritten)];
                    c.pokes = {{5, rewritten, 01},
                               {1234, rewritten, original},
                               {4321, rewritten + 1, 01},
                               {9000, rewritten, original}};
                }
                c.P = 0200 | bank;
                for (const int32_t flag : {0, 1}) {
                    c.upper_bank = flag;
                    for (const int32_t speed : {kStandardSpeed, 6}) {
                        c.speed = speed;
                        EXPECT_EQ(check_run_case(c, scratch()), "")
                            << "flag " << flag << ", speed " << speed;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace h112
