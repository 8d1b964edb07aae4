// The processor, one instruction at a time: each row places an instruction
// at an address with the registers and memory words it finds there, and
// says what A, P, W, carry, upper_bank and memory hold after `step`.
#include "cpu/instructions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "test_machine.h"

namespace h112 {
namespace {

using test::TestMachine;

// The ends of int32_t, the host type that A and the memory words are held in. Rows use them to
// reach sums and negations that leave that range: -kMin is expected to be kMin again, and kMax + 1
// to give kMin, whose low 12 bits are 0.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Memory words as (address, value).
using Words = std::vector<std::pair<int32_t, int32_t>>;

// Rows fill this by position, so {5, 1} is A = 5 with carry 1 and {0, 0, 1} sets only the bank.
// Members left out are 0, which makes {} a machine with A and both flags cleared.
struct Before {
    int32_t A = 0, carry = 0, bank = 0;
};

// P stands second here but is absent from Before, so the same position means different things in
// the two: {01111, 0301, 0, 0} is A, P, carry, bank. P has no neutral default; a row that leaves
// it out expects the step to end at address 0.
struct After {
    int32_t A = 0, P = 0, carry = 0, bank = 0;
};

// Filled by position, so moving or inserting a member silently changes what every table means; a
// new one belongs at the end with a default, as `halts` does. Numbers with a leading 0 are octal,
// others decimal: 0300 is an address in the lower bank, 010300 the same place in the upper bank,
// and 5000 a word too large for 12 bits.
struct Row {
    std::string name;
    int32_t at = 0;    // address of the instruction
    int32_t word = 0;  // the instruction as it stands in memory
    Before in;
    Words memory;  // further words stored before the step
    After out;
    Words changed;  // the words that differ afterwards; no other word may change
    // When true, `running` must have gone from 1 to 0; otherwise it must still be 1.
    bool halts = false;
};

// Runs each row on a machine of its own, so no row sees flags or memory left by another.
// Registers, flags and the whole of memory are compared, and a failed comparison does not end the
// row, so one run shows everything the instruction got wrong.
void check_rows(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TestMachine t;
        t.load(r.at, {r.word});
        // These are stored after the instruction, so a row must not list its own address `at`
        // here: that would replace the word under test.
        for (auto [address, value] : r.memory)
            t.s.main_memory[static_cast<size_t>(address)] = value;
        t.s.P = r.at;
        t.s.A = r.in.A;
        t.s.carry = r.in.carry;
        t.s.upper_bank = r.in.bank;
        // Set before the step, so that a halt is visible as a change to 0.
        t.s.running = 1;
        // The copy has to be taken after the setup and before the step. Only the words in
        // `changed` are then patched in it, so a store to the wrong page or bank shows up twice:
        // once at the word that should have changed and once at the one that should not.
        Memory expected = t.s.main_memory;
        for (auto [address, value] : r.changed) expected[static_cast<size_t>(address)] = value;

        // The step works on t.m.state while the setup and the checks use t.s; both name the same
        // machine state.
        step(t.m.state, t.m);

        EXPECT_EQ(t.s.A, r.out.A) << "A";
        EXPECT_EQ(t.s.P, r.out.P) << "P";
        // W is compared with the unmasked word: after a step on -1 it must hold -1 and not 07777,
        // although decoding looks only at masked fields.
        EXPECT_EQ(t.s.W, r.word) << "W holds the word as fetched";
        EXPECT_EQ(t.s.carry, r.out.carry) << "carry";
        EXPECT_EQ(t.s.upper_bank, r.out.bank) << "upper_bank";
        EXPECT_EQ(t.s.running, r.halts ? 0 : 1) << "running";
        // Covers both banks on every row; the address of a differing word is printed in octal,
        // like the addresses in the tables.
        for (int32_t a = 0; a < kMemoryWords; ++a)
            EXPECT_EQ(t.s.main_memory[static_cast<size_t>(a)], expected[static_cast<size_t>(a)])
                << "M[0" << std::oct << a << "]";
    }
}

// --- Effective addresses ----------------------------------------------------------------
// LDA reads a marker from the effective address; decoys stand where a wrong
// page or bank would lead.

TEST(Instructions, EffectiveAddress) {
    // clang-format off
    check_rows({
        {"page zero", 0300, 0405, {}, {{05, 01111}, {0205, 07}}, {01111, 0301, 0, 0}, {}},
        {"current page", 0300, 0605, {}, {{0205, 01111}, {05, 07}}, {01111, 0301, 0, 0}, {}},
        {"last word of a page: the page of P after the fetch",
         0377, 0610, {}, {{0410, 02222}, {0210, 07}}, {02222, 0400, 0, 0}, {}},
        {"07777 page zero: already in the upper bank",
         07777, 0405, {}, {{010005, 03333}, {05, 07}}, {03333, 010000, 0, 1}, {}},
        {"07777 current page: page zero of the upper bank",
         07777, 0605, {}, {{010005, 03333}, {07605, 07}, {017605, 07}}, {03333, 010000, 0, 1},
         {}},
        {"017777: P wraps to 0 and the lower bank before execution",
         017777, 0605, {0, 0, 1}, {{05, 04444}, {010005, 07}, {017605, 07}}, {04444, 0, 0, 0},
         {}},
        {"upper bank, current page",
         010300, 0605, {}, {{010205, 05555}, {0205, 07}}, {05555, 010301, 0, 1}, {}},
        {"upper bank, page zero",
         010300, 0405, {}, {{010005, 05555}, {05, 07}}, {05555, 010301, 0, 1}, {}},
        {"indirect with upper_bank 0",
         0300, 04405, {0, 0, 0}, {{05, 0200}, {0200, 06666}, {010200, 07}}, {06666, 0301, 0, 0},
         {}},
        {"indirect with upper_bank 1",
         0300, 04405, {0, 0, 1}, {{05, 0200}, {010200, 06666}, {0200, 07}}, {06666, 0301, 0, 1},
         {}},
        {"indirect through the current page",
         0300, 04605, {}, {{0205, 0250}, {0250, 06666}, {05, 07}}, {06666, 0301, 0, 0}, {}},
        {"indirect in the upper bank: the pointer lies in the bank of P",
         010300, 04405, {}, {{010005, 0200}, {010200, 06666}, {05, 0300}}, {06666, 010301, 0, 1},
         {}},
    });
    // clang-format on
}

// The address is the pointer's low 13 bits, with the bit 010000 flipped when upper_bank is 1. So
// 0200 leads to 010200, but 010200 leads back to 0200 and not past the end of memory. A pointer of
// -4096 has only 010000 among its low 13 bits, giving 010000 with bank 0 and 0 with bank 1.
TEST(Instructions, IndirectPointerOfAnyValue) {
    struct Case {
        // `ea` is the address where the marker is placed, and so the only one from which LDA can
        // bring 01234 into A.
        int32_t pointer, bank, ea;
    };
    // An `ea` of 05 or 0300 would not work here: the marker would overwrite the pointer or the
    // instruction.
    const Case cases[] = {
        {0200, 0, 0200},     {0200, 1, 010200},  {07777, 0, 07777},  {07777, 1, 017777},
        {010200, 0, 010200}, {010200, 1, 0200},  {017777, 1, 07777}, {-1, 0, 017777},
        {-1, 1, 07777},      {-4096, 0, 010000}, {-4096, 1, 0},      {kMin, 0, 0},
        {kMin, 1, 010000},   {kMax, 0, 017777},  {kMax, 1, 07777},
    };
    std::vector<Row> rows;
    // The instruction is at 0300 in the lower bank, where the fetch leaves upper_bank alone, so
    // c.bank is both what the address calculation sees and what must remain afterwards.
    for (const Case& c : cases) {
        const std::string name = "LDA I through a pointer of " + std::to_string(c.pointer) +
                                 ", upper_bank " + std::to_string(c.bank);
        // clang-format off
        rows.push_back({name, 0300, 04405, {0, 0, c.bank}, {{05, c.pointer}, {c.ea, 01234}},
                        {01234, 0301, 0, c.bank}, {}});
        // clang-format on
    }
    check_rows(rows);
}

// --- Memory-reference instructions ----------------------------------------------------------

TEST(Instructions, LoadStoreAndJump) {
    // clang-format off
    check_rows({
        {"LDA keeps a word of 5000 unmasked",
         0300, 0605, {0, 1, 0}, {{0205, 5000}}, {5000, 0301, 1, 0}, {}},
        {"LDA of a negative word", 0300, 0605, {}, {{0205, -5}}, {-5, 0301, 0, 0}, {}},
        {"STA", 0300, 01205, {01234, 1, 0}, {}, {01234, 0301, 1, 0}, {{0205, 01234}}},
        {"STA of -5 stores 07773", 0300, 01205, {-5}, {}, {-5, 0301, 0, 0}, {{0205, 07773}}},
        {"STA of 010000 stores 0",
         0300, 01205, {010000}, {{0205, 01111}}, {010000, 0301, 0, 0}, {{0205, 0}}},
        {"STA of INT32_MIN stores 0",
         0300, 01205, {kMin}, {{0205, 01111}}, {kMin, 0301, 0, 0}, {{0205, 0}}},
        {"STA I into the upper bank",
         0300, 05005, {01234, 0, 1}, {{05, 0200}}, {01234, 0301, 0, 1}, {{010200, 01234}}},
        {"JMP current page", 0300, 01605, {}, {}, {0, 0205, 0, 0}, {}},
        {"JMP from 07777 stays in the upper bank", 07777, 01405, {}, {}, {0, 010005, 0, 1}, {}},
        {"JMP I with upper_bank 1", 0300, 05405, {0, 0, 1}, {{05, 0200}}, {0, 010200, 0, 1}, {}},
        {"JMP I to 07777", 0300, 05405, {}, {{05, 07777}}, {0, 07777, 0, 0}, {}},
        {"JMP I from the upper bank to the lower leaves upper_bank 1",
         010300, 05405, {}, {{010005, 010200}}, {0, 0200, 0, 1}, {}},
    });
    // clang-format on
}

// ADD forms a sum that wraps at 32 bits, keeps its low 12 bits in A and copies its bit 010000 to
// carry, whether that is 1 or 0. For 5000 the low bits are 904, which is 01610, and the bit is
// set. Higher bits do not count: INT32_MAX + 1 has neither, so A and carry are both 0. AND works
// on all 32 bits, masks nothing and leaves carry as it was.
TEST(Instructions, AddAndAnd) {
    // clang-format off
    check_rows({
        {"ADD 07777 + 1 carries", 0300, 02205, {07777}, {{0205, 1}}, {0, 0301, 1, 0}, {}},
        {"ADD -5 + 10 clears carry", 0300, 02205, {-5, 1}, {{0205, 10}}, {5, 0301, 0, 0}, {}},
        {"ADD 1 + 2 clears carry", 0300, 02205, {1, 1}, {{0205, 2}}, {3, 0301, 0, 0}, {}},
        {"ADD 07777 + 07777", 0300, 02205, {07777}, {{0205, 07777}}, {07776, 0301, 1, 0}, {}},
        {"ADD -5 + 3: a negative sum has the bit 010000",
         0300, 02205, {-5}, {{0205, 3}}, {07776, 0301, 1, 0}, {}},
        {"ADD of a word of 5000", 0300, 02205, {0}, {{0205, 5000}}, {01610, 0301, 1, 0}, {}},
        {"ADD INT32_MAX + 1", 0300, 02205, {kMax}, {{0205, 1}}, {0, 0301, 0, 0}, {}},
        {"ADD 1 + INT32_MAX", 0300, 02205, {1}, {{0205, kMax}}, {0, 0301, 0, 0}, {}},
        {"ADD INT32_MAX + INT32_MAX", 0300, 02205, {kMax}, {{0205, kMax}}, {07776, 0301, 1, 0}, {}},
        {"ADD INT32_MIN + INT32_MIN", 0300, 02205, {kMin}, {{0205, kMin}}, {0, 0301, 0, 0}, {}},
        {"ADD -1 + INT32_MIN", 0300, 02205, {-1}, {{0205, kMin}}, {07777, 0301, 1, 0}, {}},
        {"ADD I from the upper bank",
         0300, 06005, {1, 0, 1}, {{05, 0200}, {010200, 2}, {0200, 07}}, {3, 0301, 0, 1}, {}},
        {"AND", 0300, 02605, {07070, 1}, {{0205, 01234}}, {01030, 0301, 1, 0}, {}},
        {"AND keeps bits above 07777", 0300, 02605, {-1}, {{0205, 5000}}, {5000, 0301, 0, 0}, {}},
        {"AND of two negatives", 0300, 02605, {-4096}, {{0205, -1}}, {-4096, 0301, 0, 0}, {}},
    });
    // clang-format on
}

// The word is incremented, cut to 12 bits and stored, and the skip depends on the stored result:
// 5000 becomes 5001, stored as 01611, while INT32_MAX wraps to a value whose low 12 bits are 0 and
// therefore skips. A and carry stay as they were. The last two rows show that the skip crosses
// banks as a fetch does, moving upper_bank with P.
TEST(Instructions, IncrementAndSkipIfZero) {
    // clang-format off
    check_rows({
        {"ISZ of 07777 stores 0 and skips",
         0300, 03205, {}, {{0205, 07777}}, {0, 0302, 0, 0}, {{0205, 0}}},
        {"ISZ of 07776 stores 07777",
         0300, 03205, {}, {{0205, 07776}}, {0, 0301, 0, 0}, {{0205, 07777}}},
        {"ISZ of -1 skips", 0300, 03205, {}, {{0205, -1}}, {0, 0302, 0, 0}, {{0205, 0}}},
        {"ISZ of 5000 stores 01611",
         0300, 03205, {}, {{0205, 5000}}, {0, 0301, 0, 0}, {{0205, 01611}}},
        {"ISZ of INT32_MAX skips", 0300, 03205, {}, {{0205, kMax}}, {0, 0302, 0, 0}, {{0205, 0}}},
        {"ISZ at 017776 skips to 0 in the lower bank",
         017776, 03005, {}, {{010005, 07777}}, {0, 0, 0, 0}, {{010005, 0}}},
        {"ISZ at 07776 skips into the upper bank",
         07776, 03005, {}, {{05, 07777}}, {0, 010000, 0, 1}, {{05, 0}}},
    });
    // clang-format on
}

TEST(Instructions, JumpToSubroutine) {
    // clang-format off
    check_rows({
        {"JMS stores the return address and continues after it",
         0300, 03605, {}, {}, {0, 0206, 0, 0}, {{0205, 0301}}},
        {"JMS in the upper bank stores only 12 bits",
         010300, 03605, {}, {}, {0, 010206, 0, 1}, {{010205, 0301}}},
        {"JMS to 017777 continues at 0", 017700, 03777, {}, {}, {0, 0, 0, 0}, {{017777, 07701}}},
        {"JMS I to 07777 continues in the upper bank",
         0300, 07405, {}, {{05, 07777}}, {0, 010000, 0, 1}, {{07777, 0301}}},
        {"JMS I with upper_bank 1",
         0300, 07405, {0, 0, 1}, {{05, 0200}}, {0, 010201, 0, 1}, {{010200, 0301}}},
    });
    // clang-format on
}

// --- Operate codes and groups -----------------------------------------------------------------

TEST(Instructions, OperateCodes) {
    // clang-format off
    check_rows({
        {"HLT", 0300, 0000, {5, 1, 0}, {}, {5, 0301, 1, 0}, {}, true},
        {"CMA of 07777", 0300, 0003, {07777}, {}, {-4096, 0301, 0, 0}, {}},
        {"CMA of -4096", 0300, 0003, {-4096}, {}, {07777, 0301, 0, 0}, {}},
        {"CMA of INT32_MIN", 0300, 0003, {kMin}, {}, {kMax, 0301, 0, 0}, {}},
        {"NEG of 5", 0300, 0005, {5}, {}, {-5, 0301, 0, 0}, {}},
        {"NEG of -4096", 0300, 0005, {-4096}, {}, {010000, 0301, 0, 0}, {}},
        {"NEG of INT32_MIN", 0300, 0005, {kMin}, {}, {kMin, 0301, 0, 0}, {}},
        {"RBK in the upper bank", 010300, 0022, {5}, {}, {1, 010301, 0, 1}, {}},
        {"RBK in the lower bank with upper_bank 1", 0300, 0022, {5, 0, 1}, {}, {1, 0301, 0, 0}, {}},
        {"RBK in the lower bank with upper_bank 0", 0300, 0022, {5}, {}, {0, 0301, 0, 0}, {}},
        {"RCY with carry 1", 0300, 0030, {5, 1}, {}, {1, 0301, 0, 0}, {}},
        {"RCY with carry 0", 0300, 0030, {5, 0}, {}, {0, 0301, 0, 0}, {}},
        {"SBK 0041, odd A", 0300, 0041, {1}, {}, {1, 0301, 0, 1}, {}},
        {"SBK 0041, even A", 0300, 0041, {2, 0, 1}, {}, {2, 0301, 0, 0}, {}},
        {"SBK 0041, A = -1", 0300, 0041, {-1}, {}, {-1, 0301, 0, 1}, {}},
        {"SBK 0051, odd A", 0300, 0051, {3}, {}, {3, 0301, 0, 1}, {}},
        {"SBK 0051, even A", 0300, 0051, {-2, 0, 1}, {}, {-2, 0301, 0, 0}, {}},
        {"CLA", 0300, 0060, {-5, 1, 1}, {}, {0, 0301, 0, 1}, {}},
    });
    // clang-format on
}

// A is cut to 12 bits first, even for a count of 0; the low four bits of the word are the count.
// SHR and ASR set carry if any bit shifted out is 1 and otherwise leave it, so a carry of 1
// survives: SHR 3 of 05 drops 1, 0, 1 and sets it, while SHR 2 of 04 drops two zeros and keeps it.
// ROR does not touch carry.
TEST(Instructions, ShiftGroup) {
    struct Case {
        const char* name;
        int32_t word, A, carry, A_after, carry_after;
    };
    // ASR refills from the bit 04000, so 04000 becomes 06000. ROR turns within 12 bits, so a count
    // of 15 acts like 3 and moves 1 to 01000. SHR 15 pushes out zeros after the ones of 07777,
    // which shows that carry gathers all the bits and not just the last.
    const Case cases[] = {
        {"SHR 3 of 05", 0103, 05, 0, 0, 1},
        {"SHR 2 of 04 keeps carry 1", 0102, 04, 1, 01, 1},
        {"SHR 2 of 04 keeps carry 0", 0102, 04, 0, 01, 0},
        {"SHR 15 of 07777", 0117, 07777, 0, 0, 1},
        {"SHR 1 masks A first", 0101, 010002, 0, 01, 0},
        {"SHR 0 only masks", 0100, -5, 1, 07773, 1},
        {"ASR 1 of 04000", 0121, 04000, 0, 06000, 0},
        {"ASR 1 of 07777", 0121, 07777, 0, 07777, 1},
        {"ASR 1 of -1 masks first", 0121, -1, 0, 07777, 1},
        {"ASR 3 of 02", 0123, 02, 0, 0, 1},
        {"ROR 1 of 1", 0141, 1, 0, 04000, 0},
        {"ROR 1 leaves carry 1", 0141, 1, 1, 04000, 1},
        {"ROR 12 leaves A", 0154, 01234, 0, 01234, 0},
        {"ROR 15 of 1", 0157, 1, 0, 01000, 0},
        {"ROR 2 masks A first", 0142, 010003, 0, 06000, 0},
        {"kind 060 with A = -5", 0160, -5, 1, 07773, 1},
        {"kind 060, count 3, does not shift", 0163, 07777, 0, 07777, 0},
        {"kind 060, count 15, only masks", 0177, 012345, 0, 02345, 0},
    };
    std::vector<Row> rows;
    // Each case runs at 0300 with upper_bank 0 and must change nothing but A, carry and P.
    for (const Case& c : cases)
        rows.push_back(
            {c.name, 0300, c.word, {c.A, c.carry}, {}, {c.A_after, 0301, c.carry_after}, {}});
    check_rows(rows);
}

// The tests look at the raw A in different ways. SKMI and SKPL read only the bit 04000, so -4096
// and -3000 count as plus. SKZE and SKNZ compare all 32 bits, so 010000 is not zero although its
// low 12 bits are. SKCS and SKCC leave carry 0 whether they skip or not.
TEST(Instructions, SkipGroup) {
    struct Case {
        const char* name;
        int32_t word, A, carry;
        bool skips;
        int32_t carry_after;
    };
    // SKGT is not the opposite of SKLE. SKLE skips on zero or the bit 04000; SKGT skips for 1 and
    // 03777 but for none of the negative values here, nor for 010000. With A = -3000 neither of
    // them skips.
    const Case cases[] = {
        {"SKMI 04000", 0201, 04000, 1, true, 1},
        {"SKMI 03777", 0201, 03777, 0, false, 0},
        {"SKMI -5", 0201, -5, 0, true, 0},
        {"SKMI -4096", 0201, -4096, 0, false, 0},
        {"SKZE 0", 0202, 0, 1, true, 1},
        {"SKZE -4096", 0202, -4096, 0, false, 0},
        {"SKZE -5", 0202, -5, 0, false, 0},
        {"SKZE 010000", 0202, 010000, 0, false, 0},
        {"SKLE 0", 0203, 0, 0, true, 0},
        {"SKLE 04000", 0203, 04000, 0, true, 0},
        {"SKLE -5", 0203, -5, 0, true, 0},
        {"SKLE -3000", 0203, -3000, 0, false, 0},
        {"SKLE 1", 0203, 1, 0, false, 0},
        {"SKCS with carry 1", 0204, 0, 1, true, 0},
        {"SKCS with carry 0", 0204, 0, 0, false, 0},
        {"SKIP", 0300, 0, 1, true, 1},
        {"SKPL 03777", 0301, 03777, 0, true, 0},
        {"SKPL 04000", 0301, 04000, 0, false, 0},
        {"SKPL -5", 0301, -5, 0, false, 0},
        {"SKPL -3000", 0301, -3000, 0, true, 0},
        {"SKNZ -4096", 0302, -4096, 1, true, 1},
        {"SKNZ 0", 0302, 0, 0, false, 0},
        {"SKGT 1", 0303, 1, 0, true, 0},
        {"SKGT 03777", 0303, 03777, 0, true, 0},
        {"SKGT 04000", 0303, 04000, 0, false, 0},
        {"SKGT 0", 0303, 0, 0, false, 0},
        {"SKGT -5", 0303, -5, 0, false, 0},
        {"SKGT -3000", 0303, -3000, 0, false, 0},
        {"SKGT 010000", 0303, 010000, 0, false, 0},
        {"SKCC with carry 0", 0304, 0, 0, true, 0},
        {"SKCC with carry 1", 0304, 0, 1, false, 0},
    };
    std::vector<Row> rows;
    // A must come back unchanged, negative values included: a skip tests it without masking it. A
    // skip ends at 0302, one word beyond the 0301 that the fetch alone reaches.
    for (const Case& c : cases)
        rows.push_back({c.name,
                        0300,
                        c.word,
                        {c.A, c.carry},
                        {},
                        {c.A, c.skips ? 0302 : 0301, c.carry_after},
                        {}});
    check_rows(rows);
}

TEST(Instructions, SkipGroupCodesThatNeverSkip) {
    // A = 0 with carry 1 would make SKZE, SKLE, SKCS, SKPL and SKIP skip;
    // A = 04000 with carry 0 would make SKMI, SKLE, SKNZ and SKCC skip.
    std::vector<int32_t> codes = {0200};
    // 0201 to 0204 and 0300 to 0304 are left out, being the codes that SkipGroup tests.
    for (int32_t w = 0205; w <= 0277; ++w) codes.push_back(w);
    for (int32_t w = 0305; w <= 0377; ++w) codes.push_back(w);
    std::vector<Row> rows;
    for (int32_t w : codes) {
        // Carry must also survive, so a code wrongly taken for SKCS or SKCC is caught by the
        // cleared carry even where it does not skip. The row names print the code in decimal:
        // "code 133" is 0205.
        for (Before in : {Before{0, 1, 0}, Before{04000, 0, 0}})
            rows.push_back(
                {"code " + std::to_string(w), 0300, w, in, {}, {in.A, 0301, in.carry, 0}, {}});
    }
    check_rows(rows);
}

// A skip is a second move of P after the fetch, and each move can cross a boundary. At 07776 the
// fetch reaches 07777 and the skip 010000; at 07777 the fetch has already crossed and set the
// flag, and the skip goes on to 010001. At 017777 the fetch wraps to 0 and clears the flag, so the
// skip lands on 1.
TEST(Instructions, SkipsWrapAtTheBankBoundaryAndTheEndOfMemory) {
    // clang-format off
    check_rows({
        {"SKIP at 017776 wraps to 0", 017776, 0300, {}, {}, {0, 0, 0, 0}, {}},
        {"SKIP at 07776 reaches the upper bank", 07776, 0300, {}, {}, {0, 010000, 0, 1}, {}},
        {"no skip at 07776 stays in the lower bank", 07776, 0200, {}, {}, {0, 07777, 0, 0}, {}},
        {"SKIP at 017777 after the fetch wrapped", 017777, 0300, {0, 0, 1}, {}, {0, 1, 0, 0}, {}},
        {"SKIP at 07777", 07777, 0300, {}, {}, {0, 010001, 0, 1}, {}},
    });
    // clang-format on
}

// Every unassigned word with an opcode field of 0 outside the groups, and
// words whose bits above 07777 keep them from matching an operate code,
// change nothing but P. A = 2, carry 1 and upper_bank 1 in the lower bank
// make every operate code show itself.
TEST(Instructions, UnassignedWordsAreNoOperations) {
    std::vector<int32_t> words;
    // Both ends are included. The gaps are 03, 05, 022, 030, 041, 051 and 060, the codes
    // OperateCodes tests; a newly assigned code must be taken out of these ranges.
    const std::pair<int32_t, int32_t> ranges[] = {{01, 02},   {04, 04},   {06, 021},  {023, 027},
                                                  {031, 040}, {042, 050}, {052, 057}, {061, 077}};
    for (auto [first, last] : ranges)
        for (int32_t w = first; w <= last; ++w) words.push_back(w);
    // An operate code must match as a whole word: 010003 ends in the bits of CMA and still does
    // nothing. The shift and skip groups differ in this, being recognised through a mask, so that
    // 010103 is SHR 3.
    for (int32_t w :
         {010000, 010003, 010005, 010022, 010030, 010041, 010060, 020000, -4096, -4096 + 03, kMin})
        words.push_back(w);
    std::vector<Row> rows;
    for (int32_t w : words)
        rows.push_back({"word " + std::to_string(w), 0300, w, {2, 1, 1}, {}, {2, 0301, 1, 1}, {}});
    check_rows(rows);
}

// Stored words with bits above 07777, or negative ones, are decoded by the
// same masks as any other.
TEST(Instructions, OutOfRangeWordsExecuteByTheirMaskedFields) {
    // clang-format off
    check_rows({
        {"010605 is LDA", 0300, 010605, {}, {{0205, 01111}}, {01111, 0301, 0, 0}, {}},
        {"-1 is JMS I through the last word of the page",
         0300, -1, {}, {{0377, 0200}}, {0, 0201, 0, 0}, {{0200, 0301}}},
        {"INT32_MAX is JMS I as well",
         0300, kMax, {}, {{0377, 0200}}, {0, 0201, 0, 0}, {{0200, 0301}}},
        {"a negative ADD", 0300, -4096 + 02205, {1}, {{0205, 2}}, {3, 0301, 0, 0}, {}},
        {"010103 is SHR 3", 0300, 010103, {05}, {}, {0, 0301, 1, 0}, {}},
        {"010300 is SKIP", 0300, 010300, {}, {}, {0, 0302, 0, 0}, {}},
        {"-4096 + 0300 is SKIP", 0300, -4096 + 0300, {}, {}, {0, 0302, 0, 0}, {}},
    });
    // clang-format on
}

// Whatever memory holds, every step leaves P inside memory and the flags at
// 0 or 1. The I/O words are left out: they belong to the devices.
TEST(Instructions, AnyMemoryContentsKeepTheMachineInRange) {
    TestMachine t;
    // A fixed seed fills memory the same way on every run, so a failure at a given step can be
    // repeated. The generator runs in uint32_t because its multiplication is meant to wrap, which
    // is undefined for signed integers.
    uint32_t seed = 12345;
    const int32_t specials[] = {kMin, kMax, -1, -4096, 010000, 017777, 07777, 0};
    for (int32_t a = 0; a < kMemoryWords; ++a) {
        seed = seed * 1103515245u + 12345u;
        int32_t w = static_cast<int32_t>(seed);
        // Roughly one word in seven becomes an extreme value. The index comes from higher bits of
        // the seed than its lowest eight.
        if (seed % 7 == 0) w = specials[(seed >> 8) % 8];
        // Gives an I/O word a non-zero opcode field, which makes it a memory reference and keeps
        // it away from the devices. It must follow the choice of the special values to see the
        // word that is really stored.
        if ((w & kOpcodeField) == 0 && (w & kIoGroupMask) == kIoGroup) w |= kLDA;
        t.s.main_memory[static_cast<size_t>(a)] = w;
    }
    t.s.running = 1;
    // The loop does not look at `running`, so a HLT met on the way does not end it early.
    for (int i = 0; i < 100000; ++i) {
        step(t.m.state, t.m);
        // These are ASSERTs so that the test stops at the first step that breaks the range: later
        // steps would start from a bad P and only hide the cause.
        ASSERT_GE(t.s.P, 0) << "after step " << i;
        ASSERT_LE(t.s.P, 017777) << "after step " << i;
        ASSERT_TRUE(t.s.carry == 0 || t.s.carry == 1) << "after step " << i;
        ASSERT_TRUE(t.s.upper_bank == 0 || t.s.upper_bank == 1) << "after step " << i;
    }
}

// --- Short programs ------------------------------------------------------------------------

TEST(Instructions, NegativeAccumulatorIsStoredMaskedButTestedRaw) {
    TestMachine t;
    t.load(0200, {kNEG, 01250, 0202, 0302});  // NEG; STA 0250; SKZE; SKNZ
    t.s.P = 0200;
    t.s.A = 5;
    // Runs NEG, STA and SKZE. P then stands at 0203, on SKNZ, only if SKZE did not skip it.
    for (int i = 0; i < 3; ++i) step(t.m.state, t.m);
    EXPECT_EQ(t.s.A, -5);
    // STA masks the copy it stores, -5 becoming 07773, and leaves A itself at -5.
    EXPECT_EQ(t.s.main_memory[0250], 07773);
    EXPECT_EQ(t.s.P, 0203) << "SKZE does not skip with A = -5";
    step(t.m.state, t.m);
    EXPECT_EQ(t.s.P, 0205) << "SKNZ skips with A = -5";

    // The sharper case: the complement of 07777 is -4096, whose low 12 bits are all 0. Were A
    // masked before the test, SKZE would skip here and SKNZ would not.
    t.load(0300, {kCMA, 0202, 0302});  // CMA; SKZE; SKNZ
    t.s.P = 0300;
    t.s.A = 07777;
    step(t.m.state, t.m);
    EXPECT_EQ(t.s.A, -4096);
    step(t.m.state, t.m);
    EXPECT_EQ(t.s.P, 0302) << "SKZE does not skip with A = -4096";
    step(t.m.state, t.m);
    EXPECT_EQ(t.s.P, 0304) << "SKNZ skips with A = -4096";
}

TEST(Instructions, StepCountsEveryInstruction) {
    TestMachine t;
    t.load(0200, {01, kHLT, 01});
    t.s.P = 0200;
    t.s.running = 1;
    // Far above the counter's 5, so the first step only counts and no refresh falls due while the
    // machine runs.
    t.s.lamp_refresh_interval = 100;
    t.s.instruction_counter = 5;
    step(t.m.state, t.m);
    EXPECT_EQ(t.s.instruction_counter, 6);
    // HLT counts too; with running now 0 the refresh goes through and
    // restarts the count.
    const int64_t draws = t.platform.draw_calls;
    // The draw count was read just before this step, so the increase checked below belongs to HLT
    // alone.
    step(t.m.state, t.m);
    EXPECT_EQ(t.s.instruction_counter, 0);
    EXPECT_GT(t.platform.draw_calls, draws);
    // Without this the machine would still be halted; running again, the next step counts from 0
    // to 1.
    t.s.running = 1;
    step(t.m.state, t.m);
    EXPECT_EQ(t.s.instruction_counter, 1);
}

}  // namespace
}  // namespace h112

namespace h112 {
namespace {

// The fetch moves P to next_address(P) at every address, the bank flag
// following: cleared at the wrap to 0, set in the upper bank, else kept.
TEST(Instructions, FetchMovesPToTheNextAddress) {
    // Tries every address with both values of the flag, so the two boundaries are covered along
    // with all the ordinary moves.
    for (int32_t p = 0; p < kMemoryWords; ++p) {
        for (int32_t bank : {0, 1}) {
            // A new state for each pair, so the flag left by one fetch cannot reach the next.
            MachineState s;
            s.P = p;
            s.upper_bank = bank;
            fetch(s, s.main_memory);
            ASSERT_EQ(s.P, next_address(p)) << "P " << p;
            const int32_t expected_bank = s.P == 0 ? 0 : (s.P > kBankWords - 1 ? 1 : bank);
            ASSERT_EQ(s.upper_bank, expected_bank) << "P " << p << ", bank " << bank;
        }
    }
}

}  // namespace
}  // namespace h112
