// The disassembler: the source it prints for a small image, and the round
// trip through the assembler on random images, which gives back every word
// whatever its value or bank.
#include "asm/disassembler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "cpu/machine_state.h"

namespace h112 {
namespace {

struct Named {
    int32_t word;
    int32_t address;
    const char* text;
};

// The Debugger window shows each word so beside it.
TEST(InstructionText, NamesEveryKindOfWord) {
    const Named cases[] = {
        {00610, 00200, "LDA 0210"},     // the current page
        {00410, 00200, "LDA 0010"},     // page zero
        {04610, 00200, "LDA I 0210"},   // indirect: the pointer's address
        {01600, 00201, "JMP 0200"},     // the page of the word after it
        {00610, 010200, "LDA 010210"},  // the upper bank
        {00103, 00200, "SHR 3"},        // a shift and its count
        {00202, 00200, "SKZE"},         // a skip
        {00000, 00200, "HLT"},          // the word 0
        {04001, 00200, "KRD"},          // an I/O word that acts
        {00001, 00200, "0001"},         // no instruction: data, in octal
        {04002, 00200, "04002"},        // an I/O word that does nothing
        {010000, 00200, "4096"},        // outside 12 bits: decimal
        {-5, 00200, "-5"},
    };
    for (const Named& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(instruction_text(c.word, c.address), c.text);
    }
}

TEST(Disassembler, PrintsInstructionsOnlyWhereTheyAssembleBackToTheWord) {
    Memory image{};
    image[0] = 0605;  // the page bit to page zero: assembles without it, so data
    image[0200] = 0605;
    image[0201] = 04402;
    image[0202] = 0103;
    image[0203] = 0160;  // a shift that only masks A has no mnemonic
    image[0204] = -5;
    image[0205] = 70000;
    image[0207] = 04202;
    image[010200] = 01600;
    image[017777] = 01405;  // the word after it is 0, in the lower bank
    EXPECT_EQ(disassemble(image, 0, kAddressMask),
              "L0002 = 0002\n"
              "L0005 = 0005\n"
              "*0000\n"
              "        0605            ; 00000 0605\n"
              "*0200\n"
              "        LDA L0205       ; 00200 0605\n"
              "        LDA I L0002     ; 00201 4402\n"
              "        SHR 3           ; 00202 0103\n"
              "        0160            ; 00203 0160\n"
              "        -5              ; 00204 -5\n"
              "L0205:  70000           ; 00205 70000\n"
              "*0207\n"
              "        PRT             ; 00207 4202\n"
              "*010200\n"
              "L10200: JMP L10200      ; 10200 1600\n"
              "*017777\n"
              "        JMP L0005       ; 17777 1405\n");
    // A range leaves out the words outside it; their labels are defined.
    EXPECT_EQ(disassemble(image, 0201, 0202),
              "L0002 = 0002\n"
              "*0201\n"
              "        LDA I L0002     ; 00201 4402\n"
              "        SHR 3           ; 00202 0103\n");
    // A tape's block keeps its ends, 0 or not, for the same span.
    EXPECT_EQ(disassemble(image, 0206, 0210, true),
              "*0206\n"
              "        HLT             ; 00206 0000\n"
              "        PRT             ; 00207 4202\n"
              "        HLT             ; 00210 0000\n");
}

// Words of every kind: instructions (any 12-bit word), values outside 12
// bits, negative ones, and the edges of the 32-bit range.
int32_t random_word(std::mt19937& random) {
    switch (random() % 6) {
        case 0: return 0;
        case 1: return static_cast<int32_t>(random() % 010000);
        case 2: return -static_cast<int32_t>(random() % 010000);
        case 3: return static_cast<int32_t>(random());  // any 32-bit value
        case 4: return std::numeric_limits<int32_t>::min() + static_cast<int32_t>(random() % 2);
        default: return std::numeric_limits<int32_t>::max() - static_cast<int32_t>(random() % 2);
    }
}

TEST(Disassembler, AssemblingItsOutputGivesBackEveryWord) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        Memory image{};
        // Dense code in both banks, at the ends of the banks and of memory,
        // and scattered words between.
        const bool dense = seed % 2 == 0;
        for (int32_t a = 0; a < kMemoryWords; ++a) {
            const bool near_edge = a % kBankWords < 0400 || a % kBankWords > 07400;
            if (dense || near_edge || random() % 16 == 0)
                image[static_cast<size_t>(a)] =
                    dense ? static_cast<int32_t>(random() % 010000) : random_word(random);
        }
        const int32_t from = seed > 4 ? static_cast<int32_t>(random() % kMemoryWords) : 0;
        const int32_t to =
            seed > 4
                ? from + static_cast<int32_t>(random() % static_cast<uint32_t>(kMemoryWords - from))
                : kAddressMask;

        const std::string source = disassemble(image, from, to);
        const Assembly a = assemble(source);
        ASSERT_FALSE(a.has_errors())
            << "seed " << seed << ": " << format_diagnostic("", a.diagnostics.front());
        for (int32_t address = 0; address < kMemoryWords; ++address) {
            const auto i = static_cast<size_t>(address);
            const int32_t expected = address >= from && address <= to ? image[i] : 0;
            ASSERT_EQ(a.image[i], expected) << "seed " << seed << " at " << address;
            EXPECT_EQ(a.assembled.test(i), expected != 0) << "seed " << seed << " at " << address;
        }
    }
}

}  // namespace
}  // namespace h112
