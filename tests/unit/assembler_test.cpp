// The assembler: what each statement assembles to, the addresses the
// processor would reach with the words it chooses, every error of a source
// at its line and column, the listing, the symbol table, the tape image and
// reading a source file.
#include "asm/assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asm/debug_map.h"
#include "asm/instruction_table.h"
#include "asm/source_expander.h"
#include "cpu/instructions.h"
#include "cpu/machine_state.h"
#include "memory_files.h"
#include "temp_dir.h"

namespace h112 {
namespace {

using namespace std::string_literals;

// Assembled words as (address, value), in address order.
using Words = std::vector<std::pair<int32_t, int32_t>>;

Words words_of(const Assembly& a) {
    Words words;
    for (int32_t address = 0; address < kMemoryWords; ++address) {
        if (a.assembled.test(static_cast<size_t>(address)))
            words.emplace_back(address, a.image[static_cast<size_t>(address)]);
    }
    return words;
}

// The diagnostics as "LINE:COLUMN: error: MESSAGE".
std::vector<std::string> reported(const Assembly& a) {
    std::vector<std::string> lines;
    for (const Diagnostic& d : a.diagnostics) lines.push_back(format_diagnostic("", d).substr(1));
    return lines;
}

std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

struct WordsCase {
    std::string name;
    std::string source;
    Words words;
};

TEST(Assembler, StatementsAssembleToTheirWords) {
    const std::vector<WordsCase> cases = {
        {"page zero, the current page and indirect references",
         "*0200\nLDA 0005\nSTA 0210\nJMP I 0177\nADD I 0300\nAND 0\nISZ 0377\nJMS 0201\n",
         {{0200, 0405},
          {0201, 01210},
          {0202, 05577},
          {0203, 06300},
          {0204, 02400},
          {0205, 03377},
          {0206, 03601}}},
        {"the last word of a page reaches the next page", "*0377\nLDA 0410\n", {{0377, 0610}}},
        {"at 07777 the word after lies in the upper bank", "*07777\nLDA 010005\n", {{07777, 0405}}},
        {"at 017777 the word after is 0, in the lower bank",
         "*017777\nJMP 0005\n",
         {{017777, 01405}}},
        {"code in the upper bank",
         "*010200\nX: JMP X\nLDA I 010003\nSTA 010377\n",
         {{010200, 01600}, {010201, 04403}, {010202, 01377}}},
        {"the operate, skip and I/O words",
         "HLT\nCMA\nNEG\nRBK\nRCY\nSBK\nCLA\nSKMI\nSKZE\nSKLE\nSKCS\nSKIP\nSKPL\nSKNZ\nSKGT\n"
         "SKCC\nKRD\nKRDP\nTRD\nSKTM\nSKTP\nPRT\nTWR\nDWR\nTDWR\nTOW\nTOR\nTCL\nDCL\nDHM\nDRT\n",
         {{0, 0000},   {1, 0003},   {2, 0005},   {3, 0022},   {4, 0030},   {5, 0041},   {6, 0060},
          {7, 0201},   {8, 0202},   {9, 0203},   {10, 0204},  {11, 0300},  {12, 0301},  {13, 0302},
          {14, 0303},  {15, 0304},  {16, 04001}, {17, 04020}, {18, 04010}, {19, 04110}, {20, 04111},
          {21, 04202}, {22, 04210}, {23, 04220}, {24, 04230}, {25, 04310}, {26, 04311}, {27, 04312},
          {28, 04320}, {29, 04321}, {30, 04322}}},
        {"shifts by 0 to 15 places",
         "SHR 0\nSHR 3\nASR 1\nROR 15\n",
         {{0, 0100}, {1, 0103}, {2, 0121}, {3, 0157}}},
        {"numbers, characters and expressions",
         "*0300\n0200\n128\n'A'\n';'\n'''\n.\n. + 2 - 1\n--3\n5 - -3\n-0260\n",
         {{0300, 0200},
          {0301, 128},
          {0302, 65},
          {0303, 59},
          {0304, 39},
          {0305, 0305},
          {0306, 0307},
          {0307, 3},
          {0310, 8},
          {0311, -0260}}},
        {"the largest number, decimal and octal, in an expression",
         "4294967295 - 4294967290\n037777777777 - 037777777770\nBIG = 4294967295\nBIG - "
         "4294967294\n"
         "-4294967295 + 4294967295\n",
         {{0, 5}, {1, 7}, {2, 1}, {3, 0}}},
        {"data words keep their values as written",
         "-5\n70000\n2147483647\n-2147483648\n0 - 2147483647 - 1\n",
         {{0, -5}, {1, 70000}, {2, 2147483647}, {3, -2147483647 - 1}, {4, -2147483647 - 1}}},
        {"names: forward references, any case, labels alone and together",
         "*0200\nldA fwd\nN = 3\nm = n + 1\nshr M\nA: b: cla\nLONE:\n\nFwd: Lone - A\n",
         {{0200, 0603}, {0201, 0104}, {0202, 0060}, {0203, 1}}},
        {"an origin from the names above it",
         "BASE = 0400\n*BASE + 1\nCLA\n*. + 010\nCLA\n",
         {{0401, 0060}, {0412, 0060}}},
        {"TEXT gives a word a character, a ';' in it included",
         "*0300\nT: TEXT \"Hi; x\" ; a comment\nLDA T\ntext \"\"\n",
         {{0300, 'H'}, {0301, 'i'}, {0302, ';'}, {0303, ' '}, {0304, 'x'}, {0305, 0700}}},
        {"comments, blank lines, tabs and CR LF line ends",
         "; only a comment\r\n\r\n\tCLA\t; clear\r\n  HLT",
         {{0, 0060}, {1, 0}}},
    };
    for (const WordsCase& c : cases) {
        const Assembly a = assemble(c.source);
        EXPECT_EQ(reported(a), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(words_of(a), c.words) << c.name;
    }
}

// The page the assembler chooses is the one through which the processor
// reaches the target, and a target it refuses is one the processor cannot
// reach directly from that address.
TEST(Assembler, MemoryReferencesReachTheirTargetsAsTheProcessorComputesThem) {
    struct AfterFetch {
        int32_t P, upper_bank;
    };
    static const Memory memory{};
    const std::vector<int32_t> addresses = {0,      1,      0176,   0177,   0200,  0376,
                                            0377,   03456,  07677,  07776,  07777, 010000,
                                            010177, 010377, 015432, 017776, 017777};
    for (const int32_t at : addresses) {
        const AfterFetch r{next_address(at), 0};
        std::vector<int> ways(kMemoryWords, 0);  // how many of the 256 direct words reach it
        for (int32_t w = 0; w < 0400; ++w) ++ways[effective_address(r, memory, kJMP | w)];
        for (int32_t target = 0; target < kMemoryWords; ++target) {
            const auto word = encode_memory_reference(kJMP, false, target, at);
            ASSERT_EQ(word.has_value(), ways[static_cast<size_t>(target)] > 0)
                << "at " << octal(at) << " to " << octal(target);
            if (!word) continue;
            EXPECT_EQ(static_cast<int32_t>(effective_address(r, memory, *word)), target);
            // Page zero whenever it reaches the target.
            if ((target & kWordMask) < 0200) {
                EXPECT_EQ(*word & kPageBit, 0);
            }
            const auto indirect = encode_memory_reference(kJMP, true, target, at);
            ASSERT_TRUE(indirect.has_value());
            EXPECT_EQ(*indirect, *word | kIndirectBit);
        }
    }
}

struct ErrorsCase {
    std::string name;
    std::string source;
    std::vector<std::string> errors;
    LinkPolicy links = LinkPolicy::Refuse;  // as the page rule alone has it
};

// A case's source assembled with its links' rule.
Assembly assemble_case(const ErrorsCase& c) {
    AssembleOptions options;
    options.links = c.links;
    return assemble(c.source, options);
}

TEST(Assembler, ReportsEveryErrorAtItsLineAndColumn) {
    const std::vector<ErrorsCase> cases = {
        {"an address on neither page, in either bank",
         "        *0200\n        LDA 0400\n        *010200\n        STA I 0005 ; lower bank\n"
         "        *0377\n        JMP 0300\n",
         {"2:13: error: LDA 0400: the address is neither on page zero (0000-0177) nor on the "
          "current page (0200-0377) of the word after the instruction",
          "4:15: error: STA I 0005: the address is neither on page zero (010000-010177) nor on "
          "the current page (010200-010377) of the word after the instruction",
          "6:13: error: JMP 0300: the address is neither on page zero (0000-0177) nor on the "
          "current page (0400-0577) of the word after the instruction"}},
        {"operands out of range",
         "JMP 020000\nJMP -1\nSHR 16\nASR -1\n2147483648\n-2147483649\n*020000\n*-1\n",
         {"1:5: error: JMP 020000: the address lies outside memory (0000-017777)",
          "2:5: error: JMP -1: the address lies outside memory (0000-017777)",
          "3:5: error: SHR 16: the count must be 0 to 15",
          "4:5: error: ASR -1: the count must be 0 to 15",
          "5:1: error: the value 2147483648 does not fit in a memory word (-2147483648 to "
          "2147483647)",
          "6:1: error: the value -2147483649 does not fit in a memory word (-2147483648 to "
          "2147483647)",
          "7:2: error: the origin 020000 lies outside memory (0000-017777)",
          "8:2: error: the origin -0001 lies outside memory (0000-017777)"}},
        {"numbers and characters",
         "08\n0779\n4294967296\n12AB\n'AB'\n''\n",
         {"1:1: error: '08': the digit 8 in an octal number (a leading 0 makes it octal)",
          "2:1: error: '0779': the digit 9 in an octal number (a leading 0 makes it octal)",
          "3:1: error: '4294967296' is too large a number", "4:1: error: '12AB' is not a number",
          "5:1: error: a character is one printable character between quotes, as 'A'",
          "6:1: error: a character is one printable character between quotes, as 'A'"}},
        {"names undefined at each use, defined twice, or reserved",
         "LDA Q + Y\nX: CLA\nx: CLA\nLDA: CLA\nSKIP = 3\ni = 1\nText = 2\nLDA X + Y\nLDA I * 1\n",
         {"1:5: error: 'Q' is not defined", "1:9: error: 'Y' is not defined",
          "3:1: error: 'x' is already defined (at line 2)",
          "4:1: error: 'LDA' is a mnemonic and cannot be defined",
          "5:1: error: 'SKIP' is a mnemonic and cannot be defined",
          "6:1: error: 'i' is reserved and cannot be defined",
          "7:1: error: 'Text' is reserved and cannot be defined", "8:9: error: 'Y' is not defined",
          "9:7: error: expected a number, a name, a character "
          "or '.', not '*'"}},
        {"'*' and '=' take only the names above them",
         "A = B + 1\n*C\nB = 2\nC: CLA\nD = E\n",
         {"1:5: error: 'B' is defined further down; '*' and '=' can use only the names "
          "defined above them",
          "2:2: error: 'C' is defined further down; '*' and '=' can use only the names "
          "defined above them",
          "5:5: error: 'E' is not defined"}},
        {"a word twice at an address, and past the end of memory",
         "*0200\nCLA\n*0177\nCLA\nTEXT \"AB\"\n*017777\nCLA\nHLT\nTEXT \"AB\"\n",
         {"5:1: error: the address 0200 is assembled twice (first at line 2)",
          "8:1: error: the word at 020000 lies past the end of memory (017777), and so do those "
          "after it"}},
        {"one past the largest number, decimal and octal",
         "4294967296\n040000000000\n",
         {"1:1: error: '4294967296' is too large a number",
          "2:1: error: '040000000000' is too large a number"}},
        // The words past the end are reported once up to the next origin,
        // and once again after it.
        {"past the end of memory once after each origin",
         "*017777\nCLA\nHLT\nHLT\n*017777\nCLA\nHLT\nHLT\n",
         {"3:1: error: the word at 020000 lies past the end of memory (017777), and so do those "
          "after it",
          "6:1: error: the address 017777 is assembled twice (first at line 2)",
          "7:1: error: the word at 020000 lies past the end of memory (017777), and so do those "
          "after it"}},
        {"statements that are not whole",
         "HLT 5\nLDA\nLDA I\nSHR\nCLA CLA\nFOO BAR\n5 5\nX =\nTEXT\nTEXT \"abc\n*\n3 +\n[1]\n",
         {"1:5: error: HLT takes no operand", "2:4: error: LDA needs an address",
          "3:6: error: LDA I needs an address", "4:4: error: SHR needs a count of 0 to 15",
          "5:5: error: CLA takes no operand", "6:1: error: 'FOO' is not a mnemonic",
          "7:3: error: unexpected '5'", "8:4: error: 'X =' needs a value",
          "9:5: error: TEXT needs a text between double quotes, as \"HELLO\"",
          "10:6: error: the text has no closing '\"'",
          "11:2: error: '*' needs the address of the origin",
          "12:4: error: expected a number, a name, a character or '.'",
          "13:1: error: unexpected '['"}},
        {"bytes that are not text",
         "CLA\x01\nCLA ; \x07 in a comment\n\xc3\xa9t\xc3\xa9\nCLA ; caf\xc3\xa9 is fine here\n"
         "TEXT \"caf\xc3\xa9\"\nTEXT \"a\tb\"\n",
         {"1:4: error: the byte 0x01 is a control character, not text",
          "2:7: error: the byte 0x07 is a control character, not text",
          "3:1: error: the byte 0xC3 may stand only in a comment",
          "5:10: error: the byte 0xC3 cannot stand in a text (printable ASCII only)",
          "6:8: error: the byte 0x09 cannot stand in a text (printable ASCII only)"}},
        {"a line too long",
         "CLA\n" + std::string(5000, ' ') + "\nCLA\n",
         {"2:4097: error: the line is longer than 4096 characters"}},
        {"a NUL byte ends the assembly",
         "CLA\nX: JMP Y\n  \0 more\nJMP Z\n"s,
         {"3:3: error: a NUL byte: this is not a text file"}},
        // A faulty line still defines its labels and takes its address, a
        // failed symbol is not reported again where it is used, and after a
        // failed origin the words are not placed until the next one.
        {"one error brings no others",
         "*0200\nL: LDA #\nBAD = 1 +\nJMP L\nJMP BAD\n*NOWHERE\nCLA\n*0203\nN: CLA\nJMP N\n",
         {"2:8: error: unexpected '#'",
          "3:10: error: expected a number, a name, a character or '.'",
          "6:2: error: 'NOWHERE' is not defined"}},
    };
    for (const ErrorsCase& c : cases) {
        const Assembly a = assemble_case(c);
        EXPECT_EQ(reported(a), c.errors) << c.name;
        EXPECT_TRUE(a.has_errors()) << c.name;
    }
    // Each assembly starts afresh: the same source, the same reports.
    for (const ErrorsCase& c : cases)
        EXPECT_EQ(reported(assemble_case(c)), c.errors) << c.name << ", assembled again";
}

// The constructs beyond the page rule: full expressions, literals and
// links in the pools, local labels, NOP, BLOCK and PAGE.
TEST(Assembler, NewConstructsAssembleToTheirWords) {
    const std::vector<WordsCase> cases = {
        {"C's precedence and parentheses",
         "2 + 3 * 4\n(2 + 3) * 4\n1 << 4 | 1\n6 ^ 3 & 5\n~0 & 07777\n-X * 2\n+5\n- -3\n"
         "1 + 2 << 1\nX = 7\n",
         {{0, 14}, {1, 20}, {2, 17}, {3, 7}, {4, 07777}, {5, -14}, {6, 5}, {7, 3}, {8, 6}}},
        {"division and remainder truncate, and every 32-bit input is defined",
         "-7 / 2\n-7 % 2\n7 % -2\n(0 - 2147483647 - 1) / -1\n(0 - 2147483647 - 1) % -1\n"
         "65536 * 65536\n2147483647 * 2\n(2147483647 + 1) | 0\n",
         {{0, -3},
          {1, -1},
          {2, 1},
          {3, -2147483647 - 1},
          {4, 0},
          {5, 0},
          {6, -2},
          {7, -2147483647 - 1}}},
        {"shifts: by 32 or more leaves 0, >> keeps the sign",
         "1 << 31\n1 << 32\n-8 >> 1\n-1 >> 40\n0100 >> 40\n4294967295 >> 1\n",
         {{0, -2147483647 - 1}, {1, 0}, {2, -4}, {3, -1}, {4, 0}, {5, -1}}},
        {"an address within its bank, and names used before their definition",
         "*010210\nP: MSG & 07777\nLDA (LATER - 1) * 2 >> 1\nLATER: 0\nMSG: 0\n",
         {{010210, 0213}, {010211, 0611}, {010212, 0}, {010213, 0}}},
        {"literals: one pool word a value a page, from the page's last word down",
         "*0200\nLDA =5\nADD =5\nAND I =PTR\nJMS =-1\nPTR: 0\n*0577\nLDA =5\nLDA =5\n",
         {{0200, 0777},
          {0201, 02377},
          {0202, 06776},
          {0203, 03775},
          {0204, 0},
          {0375, -1},
          {0376, 0204},
          {0377, 5},
          {0577, 0777},
          {0600, 0777},
          {0777, 5}}},
        {"a literal of page zero and of the upper bank",
         "*0010\nLDA ='A'\n*010200\nLDA =3\n",
         {{0010, 0577}, {0177, 'A'}, {010200, 0777}, {010377, 3}}},
        {"links hold the target within its bank and share the pool with literals",
         "*0200\nJMP 0400\nLDA =0400\nJMS 0500\n*010200\nJMP 010400\n",
         {{0200, 05777},
          {0201, 0777},
          {0202, 07776},
          {0376, 0500},
          {0377, 0400},
          {010200, 05777},
          {010377, 0400}}},
        {"local labels belong to the nearest ordinary label above",
         "*0200\nA: .L: JMP .L\nB: CLA\n.L: JMP .L\nJMP A.L\n",
         {{0200, 01600}, {0201, 0060}, {0202, 01602}, {0203, 01600}}},
        {"NOP, BLOCK and PAGE",
         "*0176\nNOP\nBLOCK 2\nPAGE\nX: PAGE\nCLA\nBLOCK 0\nCLA\n*0577\nPAGE\nHLT\n",
         {{0176, 0200}, {0177, 0}, {0200, 0}, {0400, 0060}, {0401, 0060}, {0600, 0}}},
        {"a line of four thousand signs, and of two thousand parentheses",
         std::string(4000, '-') + "1\n" + std::string(4000, '~') + "5\n" + repeated("-~", 2000) +
             "5\n" + std::string(2040, '(') + "7" + std::string(2040, ')') + "\n",
         {{0, 1}, {1, 5}, {2, 2005}, {3, 7}}},
    };
    for (const WordsCase& c : cases) {
        AssembleOptions options;
        options.links = LinkPolicy::Allow;
        const Assembly a = assemble(c.source, options);
        EXPECT_EQ(reported(a), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(words_of(a), c.words) << c.name;
    }
}

TEST(Assembler, ReportsTheNewConstructsFaultsAndWarnings) {
    const std::vector<ErrorsCase> cases = {
        {"arithmetic faults at their operator, a missing ')' where it should be",
         "1 / 0\n5 % (2 - 2)\n1 << -1\n(1 + 2\n2147483647 + 1\n",
         {"1:3: error: division by zero", "2:3: error: division by zero",
          "3:3: error: a shift by -1 places: the count must be 0 or more",
          "4:7: error: the '(' at column 1 has no closing ')'",
          "5:1: error: the value 2147483648 does not fit in a memory word (-2147483648 to "
          "2147483647)"},
         LinkPolicy::Warn},
        {"a link is a warning with its place; other banks and double indirection stay errors",
         "*0200\nJMP 0400\nLDA I 0400\nLDA 010400\n",
         {"2:5: warning: JMP 0400: on neither page zero nor the current page (0200-0377), "
          "reached through a link at 0377",
          "3:7: error: LDA I 0400: the address is neither on page zero (0000-0177) nor on the "
          "current page (0200-0377) of the word after the instruction",
          "4:5: error: LDA 010400: the address is neither on page zero (0000-0177) nor on the "
          "current page (0200-0377) of the word after the instruction; it lies in the other "
          "bank, which no link reaches: an indirect reference adds the running bank to its "
          "pointer, so code reaches the other bank only by running there"},
         LinkPolicy::Warn},
        {"a pointer outside 0 to 07777, as a data word and as a literal",
         "*0200\nLDA I P\nJMS I =010300\nHLT\nP: 010300\n",
         {"2:7: warning: LDA I: the pointer at 0203 holds 010300, outside 0000-07777: an "
          "indirect reference adds the running bank (010000 in the upper bank) to its pointer, "
          "so this one reaches 010300 from the lower bank but 0300 from the upper one; write the "
          "address within its bank, as NAME & 07777",
          "3:7: warning: JMS I: the literal's value is 010300, outside 0000-07777: an indirect "
          "reference adds the running bank (010000 in the upper bank) to its pointer, so this "
          "one reaches 010300 from the lower bank but 0300 from the upper one; write the address "
          "within its bank, as NAME & 07777"},
         LinkPolicy::Warn},
        {"code over a page's pool names the literal's line",
         "*0200\nLDA =1\nJMP 0400\n*0376\nCLA\nCLA\n",
         {"5:1: error: the word at 0376 overlaps the pool of the page 0200-0377, which holds "
          "there the link of line 3 (a pool grows down from its page's last word); move the code "
          "or the data (PAGE starts the next page)",
          "6:1: error: the word at 0377 overlaps the pool of the page 0200-0377, which holds "
          "there the literal of line 2 (a pool grows down from its page's last word); move the "
          "code or the data (PAGE starts the next page)"},
         LinkPolicy::Allow},
        {"local labels without a parent, and full names defined directly",
         ".L: CLA\nJMP .M\nA: CLA\nA.B: CLA\n.L: CLA\n.L: CLA\n",
         {"1:1: error: '.L' is a local label, but no ordinary label stands above it to hold it",
          "2:5: error: '.M' is a local label, but no ordinary label stands above it to hold it",
          "4:1: error: 'A.B' is a local label's full name: define it as '.B:' under its label",
          "6:1: error: '.L' is already defined (at line 5)"}},
        {"a label past the end of memory, and one without its colon",
         "*017777\nHLT\nX: CLA\nSTART  CLA\nSTART LDA 5\n",
         {"3:1: error: 'X' would stand at 020000, past the end of memory (017777)",
          "3:4: error: the word at 020000 lies past the end of memory (017777), and so do those "
          "after it",
          "4:1: error: 'START' is not a mnemonic: a label needs a colon, as 'START:'",
          "5:1: error: 'START' is not a mnemonic: a label needs a colon, as 'START:'"}},
        {"BLOCK and PAGE",
         "BLOCK N\nN = 2\nBLOCK -1\nBLOCK\nPAGE 3\nblock: 0\nPage = 1\nNOP = 0\n",
         {"1:7: error: 'N' is defined further down; BLOCK can use only the names defined above "
          "it",
          "3:7: error: BLOCK -1: the count must be 0 to 8192",
          "4:6: error: BLOCK needs the number of words, as BLOCK 10", "5:6: error: unexpected '3'",
          "6:1: error: 'block' is reserved and cannot be defined",
          "7:1: error: 'Page' is reserved and cannot be defined",
          "8:1: error: 'NOP' is a mnemonic and cannot be defined"}},
        {"the link that --no-links refuses",
         "*0200\nJMP 0400\n",
         {"2:5: error: JMP 0400: the address is neither on page zero (0000-0177) nor on the "
          "current page (0200-0377) of the word after the instruction"}},
    };
    for (const ErrorsCase& c : cases) EXPECT_EQ(reported(assemble_case(c)), c.errors) << c.name;
    // A link is silent when links are allowed.
    AssembleOptions allow;
    allow.links = LinkPolicy::Allow;
    EXPECT_TRUE(assemble("*0200\nJMP 0400\n", allow).diagnostics.empty());
}

// A page's pool holds all but one of its words: the 128th value is refused.
TEST(Assembler, ALiteralPoolThatWouldFillItsPageIsFull) {
    std::string source = "*0177\nLDA =1000\n";
    for (int i = 0; i < 127; ++i) source += "LDA =" + std::to_string(i) + "\n";
    const Assembly a = assemble(source);
    const auto errors = reported(a);
    ASSERT_FALSE(errors.empty());
    const std::string full =
        "129:5: error: literal pool full: the page 0200-0377 holds 127 literals and links "
        "already; put PAGE before some of its code to start the next page";
    EXPECT_NE(std::find(errors.begin(), errors.end(), full), errors.end());
}

// Past ten thousand errors one more says how many were left out, for those
// of the passes and of the expander alike: a few lines of macros can make a
// million faulty lines, whose messages would not fit in memory.
TEST(Assembler, ReportsTheFirstTenThousandFaultsAndCountsTheRest) {
    struct Case {
        std::string line;  // a faulty line that makes no word, given 10,003 times
        std::string where;
        std::string last_shown;
    };
    const std::vector<Case> cases = {
        {"*NOPE\n", "10000:2: error: ", "'NOPE' is not defined"},
        {"ENDIF\n", "10000:1: error: ", "ENDIF without IF"},
    };
    for (const Case& c : cases) {
        const auto errors = reported(assemble(repeated(c.line, 10003)));
        ASSERT_EQ(errors.size(), size_t{10001}) << c.line;
        EXPECT_EQ(errors[9999].substr(0, c.where.size() + c.last_shown.size()),
                  c.where + c.last_shown);
        EXPECT_EQ(errors[10000], c.where +
                                     "3 more errors and warnings are left out: only the first "
                                     "10000 found are shown");
    }
}

using test::memory_files;

// Each word of the map as "ADDRESS FILE:LINE:COLUMN KIND[ <FILE:LINE]".
std::vector<std::string> mapped_words(const DebugMap& map) {
    std::vector<std::string> out;
    for (const MapWord& w : map.words) {
        std::string line = octal(w.address) + " " + std::to_string(w.file) + ":" +
                           std::to_string(w.line) + ":" + std::to_string(w.column) + " " +
                           std::string(word_kind_name(w.kind));
        if (w.expanded_from)
            line += " <" + std::to_string(w.expanded_from->file) + ":" +
                    std::to_string(w.expanded_from->line);
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> mapped_symbols(const DebugMap& map) {
    std::vector<std::string> out;
    for (const MapSymbol& s : map.symbols)
        out.push_back(s.name + " " + octal(s.value) + " " + std::string(symbol_kind_name(s.kind)) +
                      " " + std::to_string(s.file) + ":" + std::to_string(s.line));
    return out;
}

TEST(Assembler, MapsEveryWordAndSymbolToItsSource) {
    const FileAccess files = memory_files({{"lib.asm",
                                            "PUTC    MACRO CH\n"
                                            "?W:     LDA =CH\n"
                                            "        JMP ?W\n"
                                            "        ENDM\n"}});
    AssembleOptions options;
    options.source_name = "prog.asm";
    options.definitions = {"SPEED=3"};
    options.links = LinkPolicy::Allow;
    options.files = &files;
    const Assembly a = assemble(
        "        INCLUDE \"lib.asm\"\n"
        "        *0200\n"
        "START:  LDA =5\n"
        "        JMP FAR\n"
        "        PUTC 'A'\n"
        "        TEXT \"HI\"\n"
        "N = SPEED + 1\n"
        "        *0400\n"
        "FAR:    HLT\n"
        ".L:     BLOCK 1\n",
        options);
    ASSERT_EQ(reported(a), std::vector<std::string>{});
    EXPECT_EQ(a.files, (std::vector<std::string>{"prog.asm", "lib.asm"}));
    EXPECT_EQ(a.map.files, a.files);
    EXPECT_EQ(mapped_words(a.map),
              (std::vector<std::string>{
                  "0200 0:3:9 instruction", "0201 0:4:9 instruction", "0202 1:2:9 instruction <0:5",
                  "0203 1:3:9 instruction <0:5", "0204 0:6:15 data", "0205 0:6:16 data",
                  "0375 1:2:13 literal <0:5", "0376 0:4:9 link", "0377 0:3:13 literal",
                  "0400 0:9:9 instruction", "0401 0:10:9 data"}));
    EXPECT_EQ(mapped_symbols(a.map),
              (std::vector<std::string>{"?W#1 0202 macro-local 1:2", "FAR 0400 label 0:9",
                                        "FAR.L 0401 local 0:10", "N 0004 constant 0:7",
                                        "SPEED 0003 constant -1:0", "START 0200 label 0:3"}));
    // The listing shows the expansion's lines, the pool and where names are used.
    const std::string l = listing(a);
    EXPECT_NE(l.find("     2+ 00202  0775           ?W#1:     LDA ='A'\n"), std::string::npos) << l;
    EXPECT_NE(l.find("        00375  0101           the literal of line lib.asm:2\n"),
              std::string::npos)
        << l;
    EXPECT_NE(l.find("  FAR    0400         9        4\n"), std::string::npos) << l;
    EXPECT_NE(l.find("  SPEED  0003         -D       7\n"), std::string::npos) << l;
}

TEST(Assembler, ReportsFaultsOfIncludedFilesAndConditionsWhereTheyAre) {
    const FileAccess files = memory_files({{"lib.asm", "CLA\nJMP NOWHERE\n"}});
    AssembleOptions options;
    options.source_name = "prog.asm";
    options.definitions = {"A=1 / 0"};
    options.files = &files;
    const Assembly a =
        assemble("INCLUDE \"lib.asm\"\nIF LATER\nHLT\nENDIF\nLATER = 1\nIF 1 +\nENDIF\n", options);
    std::vector<std::string> lines;
    for (const Diagnostic& d : a.diagnostics) lines.push_back(format_diagnostic("prog.asm", d));
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "-D:1:5: error: division by zero",
                  "lib.asm:2:5: error: 'NOWHERE' is not defined\n  included from prog.asm:1",
                  "prog.asm:2:4: error: 'LATER' is defined further down; IF can use only the "
                  "names defined above it",
                  "prog.asm:6:7: error: expected a number, a name, a character or '.'"}));
}

TEST(Assembler, ListsEveryLineAndEveryName) {
    const std::string source =
        "; demo\n*0200\nSTART: LDA I PTR\n        JMP START\nPTR: MSG\nN = -5\nMSG: TEXT \"AB\"\n"
        "        70000\n";
    const Assembly a = assemble(source);
    ASSERT_FALSE(a.has_errors());
    EXPECT_EQ(listing(a, source),
              "  LINE  ADDR   WORD           SOURCE\n"
              "     1                        ; demo\n"
              "     2  00200                 *0200\n"
              "     3  00200  4602           START: LDA I PTR\n"
              "     4  00201  1600                   JMP START\n"
              "     5  00202  0203           PTR: MSG\n"
              "     6         = -0005        N = -5\n"
              "     7  00203  0101           MSG: TEXT \"AB\"\n"
              "        00204  0102\n"
              "     8  00205  (70000)                70000\n"
              "\n"
              "  NAME   VALUE        DEFINED  USED\n"
              "  MSG    0203         7        5\n"
              "  N      -0005        6\n"
              "  PTR    0202         5        3\n"
              "  START  0200         3        4\n");
    EXPECT_EQ(symbol_table(a),
              "MSG    0203\n"
              "N      -0005\n"
              "PTR    0202\n"
              "START  0200\n");
}

// Words within 0 to 07777 in four octal digits, the rest in decimal.
TEST(Assembler, ListsWordsWithinTwelveBitsInOctal) {
    const std::string source = "0\n07777\n010000\n-1\n";
    const Assembly a = assemble(source);
    ASSERT_FALSE(a.has_errors());
    EXPECT_EQ(listing(a, source),
              "  LINE  ADDR   WORD           SOURCE\n"
              "     1  00000  0000           0\n"
              "     2  00001  7777           07777\n"
              "     3  00002  (4096)         010000\n"
              "     4  00003  (-1)           -1\n");
}

// A tape holds 4096 words: a span of exactly that many, either bank or
// across the two, and the bank flag of a block that starts at either
// bank's first or last word.
TEST(Assembler, TapeSpansAtTheLimits) {
    struct Case {
        const char* source;
        std::vector<int32_t> header;  // empty: no tape
    };
    const Case cases[] = {
        {"*0\n1\n*07777\n2\n", {0, 0, 4096, 0}},
        {"*010000\n1\n*017777\n2\n", {1, 0, 4096, 0}},
        {"*04000\n1\n*013777\n2\n", {0, 04000, 4096, 04000}},
        {"*07777\n1\n*017776\n2\n", {0, 07777, 4096, 07777}},
        {"*07777\n1\n*017777\n2\n", {}},
        {"*0\n1\n*010000\n2\n", {}},
        {"*07777\n3\n", {0, 07777, 1, 07777}},
        {"*010000\n3\n", {1, 0, 1, 0}},
        {"*017777\n3\n", {1, 07777, 1, 07777}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const Assembly a = assemble(c.source);
        ASSERT_FALSE(a.has_errors());
        std::string error;
        const auto tape = tape_image(a, error);
        if (c.header.empty()) {
            EXPECT_FALSE(tape.has_value());
            EXPECT_NE(error.find("4097 words, more than the 4096 of a tape"), std::string::npos)
                << error;
            continue;
        }
        ASSERT_TRUE(tape.has_value()) << error;
        const auto count = static_cast<size_t>(c.header[2]);
        ASSERT_EQ(tape->size(), 4 + count);
        EXPECT_EQ(std::vector<int32_t>(tape->begin(), tape->begin() + 4), c.header);
        EXPECT_EQ(tape->at(4), c.source[std::string(c.source).find('\n') + 1] - '0');
        EXPECT_EQ(tape->back(), count == 1 ? 3 : 2);
    }
}

TEST(Assembler, TapeImageIsWhatThePanelSaves) {
    std::string error;
    // Words from the lowest assembled address to the highest, gaps as 0.
    const auto lower = tape_image(assemble("*0100\n7\n*0102\n4095\n"), error);
    ASSERT_TRUE(lower.has_value());
    EXPECT_EQ(*lower, (std::vector<int32_t>{0, 0100, 3, 0100, 7, 0, 4095}));
    // A block in the upper bank records its offset within the bank.
    const auto upper = tape_image(assemble("*010012\n-5\n"), error);
    ASSERT_TRUE(upper.has_value());
    EXPECT_EQ(*upper, (std::vector<int32_t>{1, 012, 1, 012, -5}));
    // A block may cross into the upper bank; it starts in the lower one.
    const auto across = tape_image(assemble("*07777\n1\n2\n"), error);
    ASSERT_TRUE(across.has_value());
    EXPECT_EQ(*across, (std::vector<int32_t>{0, 07777, 2, 07777, 1, 2}));
    // A tape holds at least one word.
    EXPECT_EQ(tape_image(assemble("; nothing\n"), error), std::nullopt);
    EXPECT_EQ(error,
              "nothing to write: the source assembles no word, and a tape holds at least one "
              "(--image writes a memory image of zeros)");
    // 4096 words fit, 4097 do not: the fault is at the first word too far.
    EXPECT_TRUE(tape_image(assemble("*0100\n1\n*010077\n1\n"), error).has_value());
    Diagnostic fault;
    EXPECT_FALSE(tape_image(assemble("*0100\n1\n*010000\n1\n  BLOCK 0100\n"), fault));
    EXPECT_EQ(format_diagnostic("p.asm", fault),
              "p.asm:5:3: error: the words span 0100-010100, 4097 words, more than the 4096 of a "
              "tape");
}

TEST(Assembler, ReadsASourceFileOrSaysWhyNot) {
    const test::TempDir dir("asm");
    std::string text, error;
    dir.put("prog.asm", "CLA\n");
    EXPECT_TRUE(read_source(dir.path("prog.asm"), text, error));
    EXPECT_EQ(text, "CLA\n");

    EXPECT_FALSE(read_source(dir.path("none.asm"), text, error));
    EXPECT_EQ(error, dir.path("none.asm") + ": No such file or directory");
    EXPECT_FALSE(read_source(dir.path(""), text, error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;

    dir.put("big.asm", "");
    std::filesystem::resize_file(dir.path("big.asm"), kMaxSourceBytes + 1);
    EXPECT_FALSE(read_source(dir.path("big.asm"), text, error));
    EXPECT_EQ(error, dir.path("big.asm") + ": larger than the limit of 16 MiB for a source");
}

}  // namespace
}  // namespace h112
