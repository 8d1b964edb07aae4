// The disassembler: the source it prints for a small image, its texts, its
// zeros and a debug map's labels, and the round trip through the assembler
// on random images, which gives back every word whatever its value or bank.
#include "asm/disassembler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/debug_map.h"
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
              "        0000            ; 00206 0000\n"  // a 0 beside data is data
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

// Assembling `source` gives back the words of `image` from `from` to `to`.
void expect_round_trip(const Memory& image, const std::string& source, int32_t from = 0,
                       int32_t to = kAddressMask) {
    const Assembly a = assemble(source);
    ASSERT_FALSE(a.has_errors()) << format_diagnostic("", a.diagnostics.front()) << "\n" << source;
    for (int32_t address = from; address <= to; ++address)
        ASSERT_EQ(a.image[static_cast<size_t>(address)], image[static_cast<size_t>(address)])
            << "at " << address << "\n"
            << source;
}

Memory words_at(int32_t address, const std::vector<int32_t>& words) {
    Memory image{};
    for (const int32_t w : words) image[static_cast<size_t>(address++)] = w;
    return image;
}

TEST(Disassembler, PrintsTheZerosBetweenWordsAndLeavesOutLongRuns) {
    // CLA HLT PRT, then seven zeros (a short run) and data around a zero,
    // then eight zeros (a long run) before the last JMP.
    Memory image = words_at(0200, {060, 0, 04202, 0, 0, 0, 0, 0, 0, 0, 0160, 0, 6});
    image[0225] = 01600;
    EXPECT_EQ(disassemble(image, 0, kAddressMask),
              "*0200\n"
              "L0200:  CLA             ; 00200 0060\n"
              "        HLT             ; 00201 0000\n"  // between instructions
              "        PRT             ; 00202 4202\n"
              "        0000            ; 00203 0000\n"  // the run's far side is data
              "        0000            ; 00204 0000\n"
              "        0000            ; 00205 0000\n"
              "        0000            ; 00206 0000\n"
              "        0000            ; 00207 0000\n"
              "        0000            ; 00210 0000\n"
              "        0000            ; 00211 0000\n"
              "        0160            ; 00212 0160\n"
              "        0000            ; 00213 0000\n"
              "        0006            ; 00214 0006\n"
              "*0225\n"
              "        JMP L0200       ; 00225 1600\n");
    expect_round_trip(image, disassemble(image, 0, kAddressMask));
    // Zeros at the ends of the range are no words between others.
    EXPECT_EQ(disassemble(image, 0201, 0202), "*0202\n        PRT             ; 00202 4202\n");
}

TEST(Disassembler, PrintsCharactersThatAreDataAsTexts) {
    struct Case {
        std::vector<int32_t> words;  // from 0200
        std::string source;          // the lines printed, without the comments
    };
    const Case cases[] = {
        // HELLO: shift words all, but a carriage return and a 0 end it.
        {{'H', 'E', 'L', 'L', 'O', 13, 0}, "TEXT \"HELLO\"|0015|"},
        {{'H', 'I', '!', 0}, "TEXT \"HI!\"|"},
        // Three shifts that end in no text's way stay instructions.
        {{'A', 'B', 'C', 04202}, "SHR 1|SHR 2|SHR 3|PRT|"},
        // A word no instruction is makes the run data; two are too few.
        {{'u', 'p', 'p', 04202}, "TEXT \"upp\"|PRT|"},
        {{'u', 'p', 04202}, "0165|0160|PRT|"},
        // A double quote cannot stand in a text: it divides the run.
        {{'u', 'p', 'p', '"', 'x', 'y', 'z', 0}, "TEXT \"upp\"|0042|TEXT \"xyz\"|"},
        {{'a', ';', 'b', ' ', 0}, "TEXT \"a;b \"|"},
        // A 0 between texts is data.
        {{'u', 'p', 'p', 0, 'x', 'y', 'z', 0}, "TEXT \"upp\"|0000|TEXT \"xyz\"|"},
    };
    for (const Case& c : cases) {
        const Memory image = words_at(0200, c.words);
        const std::string source = disassemble(image, 0200, 0377);
        std::string lines;
        size_t at = source.find('\n') + 1;  // past "*0200"
        for (size_t end; (end = source.find('\n', at)) != std::string::npos; at = end + 1) {
            std::string line = source.substr(at, source.rfind(';', end) - at);
            line.erase(0, line.find_first_not_of(' '));
            line.erase(line.find_last_not_of(' ') + 1);
            lines += line + "|";
        }
        EXPECT_EQ(lines, c.source) << source;
        expect_round_trip(image, source);
    }

    // A long text goes on in lines of 64 characters.
    std::vector<int32_t> long_text(150, 'x');
    long_text.push_back(0);
    const std::string source = disassemble(words_at(0200, long_text), 0, kAddressMask);
    EXPECT_NE(source.find("        TEXT \"" + std::string(64, 'x') +
                          "\" ; 00200-00277\n"
                          "        TEXT \"" +
                          std::string(64, 'x') +
                          "\" ; 00300-00377\n"
                          "        TEXT \"" +
                          std::string(22, 'x') + "\" ; 00400-00425\n"),
              std::string::npos)
        << source;
    expect_round_trip(words_at(0200, long_text), source);
}

TEST(Disassembler, NamesAddressesByTheMapsLabels) {
    Memory image = words_at(0200, {0604, 03630, 0, 01600, 0205, 'O', 'K', '!'});
    image[0230] = 0202;   // PRINT's return address, data in the map
    image[0231] = 01631;  // JMP .
    image[0232] = 05630;  // JMP I PRINT
    image[0233] = 01777;  // to an address that no label names
    image[0300] = 01000;  // STA 0
    image[0301] = 0400;   // LDA 0
    DebugMap map;
    map.files = {"p.asm"};
    map.symbols = {
        {"START", 0200, SymbolKind::Label, 0, 1},
        {"MSG", 0204, SymbolKind::Label, 0, 4},
        {"TEXT1", 0205, SymbolKind::Label, 0, 5},
        {"PRINT", 0230, SymbolKind::Label, 0, 8},
        {"PRINT.LOOP", 0231, SymbolKind::Local, 0, 9},
        {"PRINT_LOOP", 0232, SymbolKind::Label, 0, 10},  // the name PRINT.LOOP would get
        {"?AGAIN#2", 0231, SymbolKind::MacroLocal, 0, 12},
        {"CR", 0201, SymbolKind::Constant, 0, 2},  // a constant is no label
        {"L0000", 0300, SymbolKind::Label, 0, 14},
        {"lda", 0301, SymbolKind::Label, 0, 15},
        {"FAR", 010000, SymbolKind::Label, 0, 16},  // neither in range nor named: left out
        {"ZERO", 0, SymbolKind::Label, 0, 17},      // named, outside the range
    };
    // The pointer and the return address are data, though they decode.
    map.words = {{0204, 0, 4, 9, WordKind::Data, std::nullopt},
                 {0230, 0, 8, 1, WordKind::Data, std::nullopt}};
    const std::string source = disassemble(image, 0200, 0301, false, &map);
    EXPECT_EQ(source,
              "ZERO = 0000\n"
              "L0377 = 0377\n"
              "*0200\n"
              "START:  LDA MSG         ; 00200 0604\n"
              "        JMS PRINT       ; 00201 3630\n"
              "        HLT             ; 00202 0000\n"
              "        JMP START       ; 00203 1600\n"
              "MSG:    0205            ; 00204 0205\n"
              "TEXT1:  TEXT \"OK!\"      ; 00205-00207\n"
              "*0230\n"
              "PRINT:  0202            ; 00230 0202\n"
              "PRINT_LOOP_2:\n"
              "AGAIN_2: JMP PRINT_LOOP_2 ; 00231 1631\n"
              "PRINT_LOOP: JMP I PRINT ; 00232 5630\n"
              "        JMP L0377       ; 00233 1777\n"
              "*0300\n"
              "L0000:  STA ZERO        ; 00300 1000\n"
              "LDA_2:  LDA ZERO        ; 00301 0400\n");
    expect_round_trip(image, source, 0200, 0301);
    // Without the map the same words get the disassembler's own names.
    EXPECT_NE(disassemble(image, 0200, 0301).find("L0200:  LDA L0204"), std::string::npos);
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
            // Every word that is not 0, and the zeros of short runs only.
            if (expected != 0) {
                EXPECT_TRUE(a.assembled.test(i)) << "seed " << seed << " at " << address;
            }
            if (expected == 0 && a.assembled.test(i)) {
                int32_t zeros = 1;
                for (int32_t b = address - 1; b >= from && image[static_cast<size_t>(b)] == 0; --b)
                    ++zeros;
                for (int32_t b = address + 1; b <= to && image[static_cast<size_t>(b)] == 0; ++b)
                    ++zeros;
                EXPECT_LT(zeros, kShortZeroRun) << "seed " << seed << " at " << address;
            }
        }
    }
}

}  // namespace
}  // namespace h112
