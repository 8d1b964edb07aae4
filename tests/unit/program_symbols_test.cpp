// A program's names from its debug map: values by name in any case, the
// label that names an address, the source line of a word, and the map read
// back from the file the assembler's map is written to.
#include "asm/program_symbols.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "temp_dir.h"

namespace h112 {
namespace {

// Two banks' worth of labels: a subroutine with locals, a label and a
// local at one word, a macro invoked twice, data, and a label near the top
// of the lower bank.
constexpr const char* kSource = R"(COUNT = 12
PUTC    MACRO CH
?WAIT:  LDA  =CH
        PRT
        JMP  ?WAIT
        ENDM
        *0200
START:  CLA
LOOP:   ADD ONE
        JMS PRINT
        PUTC 'H'
        PUTC 'I'
        HLT
ONE:    1
PRINT:  0
.AGAIN: SKNZ
        JMP I PRINT
        *07770
LAST:   0
        *010000
UPPER:  HLT
)";

DebugMap assembled_map() {
    AssembleOptions options;
    options.source_name = "prog.asm";
    const Assembly a = assemble(kSource, options);
    EXPECT_FALSE(a.has_errors());
    return a.map;
}

TEST(ProgramSymbols, ValuesByNameInAnyCase) {
    const ProgramSymbols s(assembled_map(), "prog.map");
    EXPECT_FALSE(s.empty());
    EXPECT_TRUE(ProgramSymbols().empty());
    EXPECT_EQ(s.value("LOOP"), 0201);
    EXPECT_EQ(s.value("loop"), 0201);
    EXPECT_EQ(s.value("Print.Again"), 0214);
    EXPECT_EQ(s.value("COUNT"), 12);
    EXPECT_EQ(s.value("?wait#2"), 0206);
    EXPECT_EQ(s.value("NOWHERE"), std::nullopt);
    EXPECT_EQ(s.value(""), std::nullopt);
    EXPECT_EQ(s.value("LOO"), std::nullopt);  // no prefix matches
    const NameLookup names = s.lookup();
    EXPECT_EQ(names("upper"), 010000);
    EXPECT_EQ(names("UPPERX"), std::nullopt);
}

TEST(ProgramSymbols, NamesOfAddresses) {
    const ProgramSymbols s(assembled_map(), "prog.map");
    // The layout: the expansions at 0203 and 0206, PRINT at 0213, the
    // literals of 'H' and 'I' at the top of the page.
    ASSERT_EQ(s.value("?WAIT#1"), 0203);
    ASSERT_EQ(s.value("?WAIT#2"), 0206);
    ASSERT_EQ(s.value("PRINT"), 0213);
    ASSERT_NE(s.label_at(0200), nullptr);
    EXPECT_EQ(*s.label_at(0200), "START");
    EXPECT_EQ(s.label_at(0202), nullptr);
    EXPECT_EQ(s.label_at(12), nullptr);  // a constant is no label
    EXPECT_EQ(*s.label_at(0214), "PRINT.AGAIN");
    EXPECT_EQ(*s.label_at(0206), "?WAIT#2");

    const struct {
        int32_t address;
        const char* name;
    } cases[] = {
        {0200, "START"},
        {0202, "LOOP+1"},
        {0207, "?WAIT#2+1"},
        {0215, "PRINT.AGAIN+1"},
        {0224, "PRINT.AGAIN+010"},  // past 7: with the 0 of an octal number
        {0377, "PRINT.AGAIN+0163"},
        {0177, ""},  // below every label
        {07777, "LAST+7"},
        {010000, "UPPER"},
        {010177, "UPPER+0177"},
        {010200, ""},  // more than 0177 past the label
    };
    for (const auto& c : cases) EXPECT_EQ(s.name_of(c.address), c.name) << c.address;
    // A label of the lower bank does not name a word of the upper one; of
    // labels at one word the first defined names it.
    DebugMap map;
    map.symbols = {{"TOP", 07777, SymbolKind::Label, 0, 2},
                   {"AAA", 07777, SymbolKind::Local, 0, 1},
                   {"ZZZ", 07777, SymbolKind::Label, 0, 1},
                   {"FAR", 020000, SymbolKind::Label, 0, 3}};
    const ProgramSymbols top(map, "x.map");
    EXPECT_EQ(top.name_of(07777), "ZZZ");
    EXPECT_EQ(top.name_of(010000), "");
    EXPECT_EQ(top.name_of(017777), "");  // a label outside memory names nothing
}

TEST(ProgramSymbols, SourceLinesOfWords) {
    const ProgramSymbols s(assembled_map(), "prog.map");
    EXPECT_EQ(s.files(), std::vector<std::string>{"prog.asm"});
    const auto loop = s.line_of(0201);
    ASSERT_TRUE(loop.has_value());
    EXPECT_EQ(loop->file, 0);
    EXPECT_EQ(loop->line, 9);
    EXPECT_EQ(s.line_of(0177), std::nullopt);
    EXPECT_TRUE(s.is_instruction(0200));
    EXPECT_FALSE(s.is_instruction(0212));  // ONE, a data word
    EXPECT_FALSE(s.is_instruction(0177));  // nothing assembled there
    EXPECT_EQ(s.addresses_of_line(0, 9), std::vector<int32_t>{0201});
    EXPECT_EQ(s.addresses_of_line(0, 1), std::vector<int32_t>{});  // a constant gives no word
    // A macro's invocation gives the instructions of its expansion; its
    // body's lines give those of every expansion.
    EXPECT_EQ(s.addresses_of_line(0, 11), (std::vector<int32_t>{0203, 0204, 0205}));
    EXPECT_EQ(s.addresses_of_line(0, 4), (std::vector<int32_t>{0204, 0207}));
}

TEST(ProgramSymbols, ReadFromTheMapFileItsSourcesBesideIt) {
    const test::TempDir dir("symbols");
    DebugMap written = assembled_map();
    map_file_index(written, "/abs/lib.inc");
    map_file_index(written, "sub/part.inc");
    dir.put("prog.map", map_json(written));
    dir.put("prog.asm", kSource);
    DebugMap read;
    std::string error;
    ASSERT_TRUE(read_debug_map(dir.path("prog.map"), read, error)) << error;
    const ProgramSymbols s(read, dir.path("prog.map"));
    EXPECT_EQ(s.name_of(0202), "LOOP+1");
    EXPECT_EQ(s.file_path(0), dir.path("prog.asm"));
    EXPECT_EQ(s.file_path(1), "/abs/lib.inc");
    // Found neither beside the map nor from here: as beside the map.
    EXPECT_EQ(s.file_path(2), dir.path("sub/part.inc"));
    EXPECT_EQ(s.file_path(3), "");
    EXPECT_EQ(s.file_path(-1), "");
    // A map in the working directory leaves the names as they are.
    EXPECT_EQ(ProgramSymbols(read, "prog.map").file_path(2), "sub/part.inc");
    // A source named from the folder the assembler ran in, the map written
    // elsewhere: found from there.
    const test::ScopedWorkingDirectory here(dir.dir());
    std::filesystem::create_directories(dir.path("out"));
    EXPECT_EQ(ProgramSymbols(read, "out/prog.map").file_path(0), "prog.asm");
    dir.put("out/prog.asm", "");
    EXPECT_EQ(ProgramSymbols(read, "out/prog.map").file_path(0), "out/prog.asm");
}

TEST(ProgramSymbols, MapBesideATape) {
    const struct {
        const char* tape;
        const char* map;
    } cases[] = {
        {"build/tapes/hello.112", "build/tapes/hello.map"},
        {"hello.112", "hello.map"},
        {"x.mem.112", "x.mem.map"},
        {"dir.v2/tape", "dir.v2/tape.map"},
        {".hidden", ".hidden.map"},
        {"/t/prog.", "/t/prog.map"},
    };
    for (const auto& c : cases) EXPECT_EQ(map_beside(c.tape), c.map) << c.tape;
}

}  // namespace
}  // namespace h112
