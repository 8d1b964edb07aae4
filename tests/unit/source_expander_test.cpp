/*
 * Drives the assembler's source expander over small programs, mostly held in memory, and compares
 * the lines and diagnostics it yields with exact expected text. The input function packs a
 * program, its include files, search directories and definitions into a SourceInput; Expansion
 * then pulls it to the end, answers the expander's questions about IF and IFDEF from a symbol
 * table of its own, and keeps the results as strings. Tests with large tables run one Expansion
 * per case. Others build a SourceExpander directly or use the real file system where the shared
 * path cannot show what they check.
 */
#include "asm/source_expander.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "memory_files.h"
#include "temp_dir.h"

namespace h112 {
namespace {

using test::kDirectory;
using test::kFifo;
using test::memory_files;

// The cast to unsigned char matters: std::toupper is undefined for a negative char other than EOF,
// which a non-ASCII byte would give where char is signed.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Pulls every line as the first pass would: names that a line defines
// ("NAME:" or "NAME = 5") are known to the IFs below it, and an IF's
// expression is a number or such a name (anything else is an error the
// hook reports).
struct Expansion {
    // Keys are upper case, as learn folds them. A label is stored with the value 0, so IFDEF finds
    // it while IF on it is false.
    std::map<std::string, int64_t> symbols;
    // Failures of the evaluate hook stay here, apart from errors. The case "IF ERR" relies on
    // this: its expression has no value, yet its errors list is expected to be empty.
    std::vector<std::string> hook_errors;
    std::vector<std::string> code;  // "FILE:LINE[@FILE:LINE...] CODE" of each line with code
    // Formatted diagnostics in the expander's order. One entry may span several text lines, as the
    // "included from" and "in macro" notes follow the message after a newline.
    std::vector<std::string> errors;
    // Taken from the expander after the last line was pulled, because the expander itself lives
    // only as long as the constructor.
    std::vector<SourceLine> lines;

    // All the work happens here, so a finished Expansion is plain data to compare. The hooks
    // capture this and read symbols while the loop below is still filling it, which is how an IF
    // sees the definitions above it.
    explicit Expansion(SourceInput input) {
        ConditionHooks hooks;
        // The whole operand is treated as one name or one number; no operators are worked out. A
        // known symbol wins, then text that begins with a digit. What remains, including empty
        // text, is noted in hook_errors and gives an empty optional, on which the expander takes
        // neither the IF branch nor the ELSE branch.
        hooks.evaluate = [this](std::string_view text, const SourceLine& line, int64_t column) {
            const std::string name = upper(std::string(text));
            if (symbols.count(name) != 0) return std::optional<int64_t>(symbols[name]);
            // The digit test guards std::stoll, which throws on text such as "ERR" that starts
            // with no number. The test for an empty name comes first so that name[0] is a real
            // character.
            if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0])) != 0)
                return std::optional<int64_t>(std::stoll(name));
            hook_errors.push_back(std::to_string(line.line) + ":" + std::to_string(column) + " " +
                                  name);
            return std::optional<int64_t>();
        };
        // The name is looked up as it arrives, with no folding. The case "ifdef x" after "X = 2"
        // therefore needs the expander to hand over the name in upper case already.
        hooks.is_defined = [this](const std::string& name, const SourceLine&) {
            return symbols.count(name) != 0;
        };
        SourceExpander ex(std::move(input), hooks);
        // A null pointer marks the end of the whole source. Lines are pulled one at a time, so the
        // text of each can be learned before the expander evaluates a condition further down.
        while (const SourceLine* line = ex.next()) {
            const std::string text(line->code());
            // Definitions of macros, directives and skipped lines are left out of code, so a case
            // lists just what would be assembled plus the lines that invoke macros.
            if (line->kind == LineKind::Code || line->kind == LineKind::Invocation) {
                std::string where = ex.file_name(line->file) + ":" + std::to_string(line->line);
                for (int32_t c = line->context; c != 0; c = ex.context(c).parent)
                    where += "@" + ex.file_name(ex.context(c).file) + ":" +
                             std::to_string(ex.context(c).line);
                // A blank code line is dropped, but an invocation is kept even when nothing stands
                // before the macro's name. That is why the tables hold entries like "prog.asm:6 "
                // that end in a blank: the separator is added and the code after it is empty.
                if (line->kind == LineKind::Invocation || !text.empty())
                    code.push_back(where + " " + text);
            }
            // This has to come before the next call of next(): if that call reaches an IF, the
            // names defined on this line must already be in symbols.
            learn(text);
        }
        // Diagnostics are read after the loop because some faults, such as an IF with no ENDIF,
        // show only once the end of a file is reached.
        for (const SourceDiagnostic& d : ex.diagnostics()) errors.push_back(ex.format(d));
        lines = ex.lines();
    }

    // Records the one name that a line defines. "X = 4" stores X as 4, and "START: CLA" stores
    // START as 0. With "START: NEXT: P" only START is stored, since the name ends at the first
    // blank, colon or equals sign. A line with neither mark defines nothing.
    void learn(const std::string& text) {
        const size_t colon = text.find(':');
        const size_t equals = text.find('=');
        // npos is the largest size_t, so the minimum picks whichever mark is present, or the
        // earlier of two, and is npos only if both are absent.
        const size_t end = std::min(colon, equals);
        if (end == std::string::npos) return;
        // A colon or an equals sign was found, so the line has a character that is not blank and b
        // is a valid index.
        const size_t b = text.find_first_not_of(" \t");
        const std::string name = upper(text.substr(b, text.find_first_of(" \t:=", b) - b));
        // An equals sign ahead of any colon makes this an assignment. Its value must begin with a
        // number, for std::stoll throws otherwise, so test sources write "X = 2" and not "X = Y".
        symbols[name] = equals < colon ? std::stoll(text.substr(equals + 1)) : 0;
    }
};

SourceInput input(const std::string& main, const std::map<std::string, std::string>& files = {},
                  std::vector<std::string> dirs = {}, std::vector<std::string> defs = {}) {
    SourceInput in;
    in.main_name = "prog.asm";
    in.main_text = main;
    in.include_dirs = std::move(dirs);
    in.definitions = std::move(defs);
    in.files = memory_files(files);
    return in;
}

using Lines = std::vector<std::string>;

// A program that must expand without diagnostics. The code member lists the expected entries in
// the format of Expansion::code, blanks included.
struct SourceCase {
    const char* what;
    std::string source;
    std::map<std::string, std::string> files;
    Lines code;
};

TEST(SourceExpander, ExpandsEachConstructToItsLinesAndOrigins) {
    const std::vector<SourceCase> cases = {
        {"plain lines pass through, CR LF ends a line too",
         "START: CLA\r\n  LDA X ; a comment\nX: 5",
         {},
         {"prog.asm:1 START: CLA", "prog.asm:2   LDA X ; a comment", "prog.asm:3 X: 5"}},
        {"an include's lines stand in its place, with their origin",
         "CLA\nINCLUDE \"lib.asm\"\nHLT",
         {{"lib.asm", "LDA 5\nINCLUDE \"deeper.asm\""}, {"deeper.asm", "STA 6"}},
         {"prog.asm:1 CLA", "lib.asm:1@prog.asm:2 LDA 5", "deeper.asm:1@lib.asm:2@prog.asm:2 STA 6",
          "prog.asm:3 HLT"}},
        {"a file included twice stands twice",
         "INCLUDE \"w.asm\"\nINCLUDE \"w.asm\"",
         {{"w.asm", "0"}},
         {"w.asm:1@prog.asm:1 0", "w.asm:1@prog.asm:2 0"}},
        {"parameters are replaced as whole names, in any case",
         "PUT MACRO a, Val\n LDA A+VAL ; A\n AB A_ .A A.B 'A' \"A\"\n ENDM\n put X, 7",
         {},
         {"prog.asm:5  ", "prog.asm:2@prog.asm:5  LDA X+7 ; A",
          "prog.asm:3@prog.asm:5  AB A_ .A A.B 'A' \"A\""}},
        {"arguments: blanks inside, commas in quotes and parentheses",
         "M MACRO P, Q, R\n P\n Q\n R\nENDM\nM X + 1, ',', (1, 2)\nM ,''',\"A,B\"",
         {},
         {"prog.asm:6 ", "prog.asm:2@prog.asm:6  X + 1", "prog.asm:3@prog.asm:6  ','",
          "prog.asm:4@prog.asm:6  (1, 2)", "prog.asm:7 ", "prog.asm:2@prog.asm:7  ",
          "prog.asm:3@prog.asm:7  '''", "prog.asm:4@prog.asm:7  \"A,B\""}},
        {"?names are new in each expansion, counted over the assembly",
         "W MACRO\n?L: JMP ?L\nENDM\nV MACRO\n W\n?L: V2\nENDM\nW\nV",
         {},
         {"prog.asm:8 ", "prog.asm:2@prog.asm:8 ?L#1: JMP ?L#1", "prog.asm:9 ",
          "prog.asm:5@prog.asm:9  ", "prog.asm:2@prog.asm:5@prog.asm:9 ?L#3: JMP ?L#3",
          "prog.asm:6@prog.asm:9 ?L#2: V2"}},
        {"labels before an invocation are the code of its line",
         "P MACRO C\n LDA C\n ENDM\nSTART: NEXT: P 'A' ; first",
         {},
         {"prog.asm:4 START: NEXT: ", "prog.asm:2@prog.asm:4  LDA 'A'"}},
        {"a macro from an include; its lines name the include's file",
         "INCLUDE \"m.asm\"\nM 3",
         {{"m.asm", "M MACRO N\n N\n ENDM"}},
         {"prog.asm:2 ", "m.asm:2@prog.asm:2  3"}},
        {"a symbol named like a macro is still defined with =",
         "X MACRO\n1\nENDM\nX = 4\nX",
         {},
         {"prog.asm:4 X = 4", "prog.asm:5 ", "prog.asm:2@prog.asm:5 1"}},
        {"IF, ELSE and ENDIF nested; a false branch is passed over whole",
         "IF 1\nA\nIF 0\nB\n IF 1\n C\n ELSE\n D\n ENDIF\nELSE\nE\nENDIF\nELSE\nF\nENDIF\nG",
         {},
         {"prog.asm:2 A", "prog.asm:11 E", "prog.asm:16 G"}},
        {"IFDEF and IFNDEF see the names the lines above defined",
         "IFDEF X\n1\nENDIF\nX = 2\nifdef x\n2\nelse\n3\nendif\nIFNDEF Y\n4\nENDIF\nIF X\n5\nENDIF",
         {},
         {"prog.asm:4 X = 2", "prog.asm:6 2", "prog.asm:11 4", "prog.asm:14 5"}},
        {"a macro's name is defined for IFDEF",
         "M MACRO\nENDM\nIFDEF M\n1\nENDIF",
         {},
         {"prog.asm:4 1"}},
        {"a MACRO in a false branch is passed over, its IFs and ENDIF with it",
         "IF 0\nM MACRO\nENDIF\nENDM\nENDIF\nM",
         {},
         {"prog.asm:6 M"}},
        {"an IF in a macro's body takes the arguments of each expansion",
         "M MACRO N\nIF N\n N\nENDIF\nENDM\nM 0\nM 2",
         {},
         {"prog.asm:6 ", "prog.asm:7 ", "prog.asm:3@prog.asm:7  2"}},
        {"an IF whose expression has an error assembles neither branch",
         "IF ERR\n1\nELSE\n2\nENDIF\n3",
         {},
         {"prog.asm:6 3"}},
        {"an INCLUDE in a false branch is not opened", "IF 0\nINCLUDE \"none.asm\"\nENDIF", {}, {}},
    };
    // Each case gets a fresh Expansion, so symbols, macros and expansion counts do not carry over.
    // The errors are compared too, since right code with a stray diagnostic is still a failure.
    for (const SourceCase& c : cases) {
        const Expansion e(input(c.source, c.files));
        EXPECT_EQ(e.code, c.code) << c.what;
        EXPECT_EQ(e.errors, Lines{}) << c.what;
    }
}

// Definitions appear as lines of a source called "-D", numbered by their place in the list, ahead
// of the main source. A bare DEBUG becomes "DEBUG=1", which makes the IF true.
TEST(SourceExpander, DefinitionsComeFirstAsLinesOfTheirOwn) {
    const Expansion e(input("IF DEBUG\nSIZE\nENDIF", {}, {}, {"SIZE=3", "DEBUG"}));
    EXPECT_EQ(e.code, (Lines{"-D:1 SIZE=3", "-D:2 DEBUG=1", "prog.asm:2 SIZE"}));
    EXPECT_EQ(e.errors, Lines{});

    const Expansion bad(input("", {}, {}, {"9X=1", "IF=2", "V=", "W = 5"}));
    EXPECT_EQ(bad.errors,
              (Lines{"-D:1:1: error: -D 9X=1: a definition is NAME or NAME=EXPR, the name a "
                     "letter, then letters, digits and _",
                     "-D:2:1: error: -D IF=2: 'IF' is the directive IF and cannot be defined",
                     "-D:3:1: error: -D V=: give a value after '=' (or none, for 1)"}));
    EXPECT_EQ(bad.code, (Lines{"-D:4 W = 5"}));
}

// The three copies of lib.asm hold different words, so the expanded code tells which one was
// opened.
TEST(SourceExpander, SearchesBesideTheFileThenEachDirectoryInOrder) {
    const std::map<std::string, std::string> files = {{"src/lib.asm", "BESIDE"},
                                                      {"a/lib.asm", "A"},
                                                      {"b/lib.asm", "B"},
                                                      {"b/only_b.asm", "ONLY_B"},
                                                      {"a/sub.asm", "INCLUDE \"lib.asm\""}};
    // One directory is given without a trailing slash and one with it; the expected paths have a
    // single slash in both cases. The main file is moved to src/ so that "beside the file" differs
    // from the include directories.
    auto in = [&](const std::string& text) {
        SourceInput i = input(text, files, {"a", "b/"});
        i.main_name = "src/prog.asm";
        return i;
    };
    EXPECT_EQ(Expansion(in("INCLUDE \"lib.asm\"")).code,
              Lines{"src/lib.asm:1@src/prog.asm:1 BESIDE"});
    EXPECT_EQ(Expansion(in("INCLUDE \"only_b.asm\"")).code,
              Lines{"b/only_b.asm:1@src/prog.asm:1 ONLY_B"});
    // Beside the including file, an include itself: a/lib.asm for a/sub.asm.
    EXPECT_EQ(Expansion(in("INCLUDE \"sub.asm\"")).code,
              Lines{"a/lib.asm:1@a/sub.asm:1@src/prog.asm:1 A"});
    // An absolute name is tried just as written. The message lists one path looked for, without
    // the including file's directory or a and b.
    EXPECT_EQ(Expansion(in("INCLUDE \"/abs.asm\"")).errors,
              Lines{"src/prog.asm:1:9: error: cannot find the file \"/abs.asm\" to include "
                    "(looked for /abs.asm): give its directory with -I DIR"});
}

// A faulty program and its complete diagnostics, in order. Only errors is compared, so a case says
// nothing about the code that still came out.
struct ErrorCase {
    const char* what;
    std::string source;
    std::map<std::string, std::string> files;
    Lines errors;
};

TEST(SourceExpander, ReportsEachFaultAtItsFileLineAndColumn) {
    // Columns count from 1 and point at the offending word: in "  INCLUDE "no.asm"" the quote is
    // the 11th character. After a fault the expansion goes on, so one source can hold several. In
    // the recursive case both uses of A are reported, but the definition of A just once, after the
    // first. The length case sits on the limit: " A A" with 2047 characters gives 2 * 2047 + 2 =
    // 4096, which is accepted, while 2048 gives 4098.
    const std::vector<ErrorCase> cases = {
        {"a missing include",
         "  INCLUDE \"no.asm\"",
         {},
         {"prog.asm:1:11: error: cannot find the file \"no.asm\" to include (looked for no.asm, "
          "inc/no.asm): give its directory with -I DIR"}},
        {"a directory and a FIFO",
         "INCLUDE \"d\"\nINCLUDE \"f\"",
         {{"d", kDirectory}, {"f", kFifo}},
         {"prog.asm:1:9: error: cannot include \"d\": d: Is a directory (INCLUDE names a "
          "readable source file)",
          "prog.asm:2:9: error: cannot include \"f\": f: not a regular file (INCLUDE names a "
          "readable source file)"}},
        {"the file itself",
         "\nINCLUDE \"prog.asm\"",
         {{"prog.asm", "x"}},
         {"prog.asm:2:9: error: INCLUDE \"prog.asm\" names the file it stands in: a file "
          "cannot include itself"}},
        {"a cycle, with the included-from chain",
         "INCLUDE \"a.asm\"",
         {{"a.asm", "\nINCLUDE \"b.asm\""}, {"b.asm", "INCLUDE \"a.asm\""}},
         {"b.asm:1:9: error: INCLUDE \"a.asm\" makes a cycle (a.asm includes b.asm, which would "
          "include a.asm again): remove one of the INCLUDEs\n"
          "  included from a.asm:2\n  included from prog.asm:1"}},
        {"INCLUDE's operand",
         "INCLUDE\nINCLUDE lib\nINCLUDE \"\"\nINCLUDE \"x\" y",
         {},
         {"prog.asm:1:1: error: INCLUDE needs the name of a file in quotes: INCLUDE \"FILE\"",
          "prog.asm:2:9: error: INCLUDE needs the name of a file in quotes: INCLUDE \"FILE\"",
          "prog.asm:3:9: error: INCLUDE needs the name of a file in quotes: INCLUDE \"FILE\"",
          "prog.asm:4:13: error: unexpected 'y' after the file's name: INCLUDE \"FILE\" stands "
          "alone"}},
        {"a label before a directive",
         "L: IF 1\nENDIF",
         {},
         {"prog.asm:1:1: error: a label cannot stand before IF: put it on a line of its own"}},
        {"ENDIF and ELSE without IF, two ELSEs, words after ENDIF",
         "ENDIF\nIF 1\nELSE\n ELSE\nENDIF X\nELSE",
         {},
         {"prog.asm:1:1: error: ENDIF without IF: each ENDIF belongs to an IF above it in "
          "prog.asm",
          "prog.asm:4:2: error: a second ELSE for the IF at prog.asm:2: an IF has one ELSE at "
          "most",
          "prog.asm:5:7: error: unexpected 'X' after ENDIF, which stands alone",
          "prog.asm:6:1: error: ELSE without IF: each ELSE belongs to an IF above it in "
          "prog.asm"}},
        {"structure is checked in a false branch too",
         "IF 0\nIF 1\nELSE\nELSE\nENDIF\nENDIF",
         {},
         {"prog.asm:4:1: error: a second ELSE for the IF at prog.asm:2: an IF has one ELSE at "
          "most"}},
        {"an IF opened in an include closes there",
         "IF 1\nINCLUDE \"i.asm\"\nENDIF",
         {{"i.asm", "ENDIF\n  IFDEF X"}},
         {"i.asm:1:1: error: ENDIF without IF: each ENDIF belongs to an IF above it in i.asm\n"
          "  included from prog.asm:2",
          "i.asm:2:3: error: IF without ENDIF: an IF opened in i.asm closes in it, with ENDIF\n"
          "  included from prog.asm:2"}},
        {"an unterminated IF at the end of the main file",
         "\n IF 1\n",
         {},
         {"prog.asm:2:2: error: IF without ENDIF: an IF opened in prog.asm closes in it, with "
          "ENDIF"}},
        {"IF, IFDEF and IFNDEF need their operand",
         "IF\nENDIF\nIFDEF\nENDIF\nIFNDEF A B\nENDIF\nIFDEF 5\nENDIF",
         {},
         {"prog.asm:1:1: error: IF needs an expression: IF EXPR",
          "prog.asm:3:1: error: IFDEF needs one name: IFDEF NAME",
          "prog.asm:5:8: error: IFNDEF needs one name: IFNDEF NAME",
          "prog.asm:7:7: error: IFDEF needs one name: IFDEF NAME"}},
        {"an IF left open in a macro's body",
         "M MACRO\n IF 1\nENDM\nM\nM",
         {},
         {"prog.asm:2:2: error: IF without ENDIF in the body of the macro M: close it with "
          "ENDIF before the ENDM\n  in macro M invoked at prog.asm:4",
          "prog.asm:2:2: error: IF without ENDIF in the body of the macro M: close it with "
          "ENDIF before the ENDM\n  in macro M invoked at prog.asm:5"}},
        {"an ENDIF in a macro's body closes no IF outside it",
         "M MACRO\nENDIF\nENDM\nIF 1\nM\nENDIF",
         {},
         {"prog.asm:2:1: error: ENDIF without IF: an IF in the body of the macro M closes "
          "within the body\n  in macro M invoked at prog.asm:5"}},
        {"ENDM without MACRO, MACRO without a name",
         "  ENDM\nMACRO A",
         {},
         {"prog.asm:1:3: error: ENDM without MACRO: a macro is defined as NAME MACRO A, B ... "
          "ENDM",
          "prog.asm:2:1: error: MACRO needs a name before it: NAME MACRO A, B"}},
        {"a macro defined twice, or named like a mnemonic or a directive",
         "M MACRO\nENDM\nm MACRO\nENDM\nlda MACRO\nENDM\nIfDef MACRO\nENDM\nTEXT MACRO\nENDM",
         {},
         {"prog.asm:3:1: error: the macro M is defined already, at prog.asm:1: give this one "
          "another name",
          "prog.asm:5:1: error: a macro cannot be named like the mnemonic LDA: choose another "
          "name",
          "prog.asm:7:1: error: a macro cannot be named like the directive IFDEF: choose "
          "another name",
          "prog.asm:9:1: error: a macro cannot be named like the statement TEXT: choose another "
          "name"}},
        {"bad parameters, and the use of a macro they spoil",
         "M MACRO A, , 5, I, A, JMP\nENDM\nM 1,2,3,4,5,6",
         {},
         {"prog.asm:1:12: error: an empty parameter: a macro's parameters are names, separated "
          "by commas",
          "prog.asm:1:14: error: '5' is not a parameter: a macro's parameters are names, "
          "separated by commas",
          "prog.asm:1:17: error: a parameter cannot be named like the reserved word I",
          "prog.asm:1:20: error: the parameter A is named twice",
          "prog.asm:1:23: error: a parameter cannot be named like the mnemonic JMP",
          "prog.asm:3:1: error: the macro M is not expanded: its definition at prog.asm:1 has "
          "an error"}},
        {"the wrong number of arguments",
         "M MACRO A, B\nENDM\nN MACRO\nENDM\n M 1\n M 1, 2, 3\n N 1\n N ,",
         {},
         {"prog.asm:5:2: error: the macro M takes 2 arguments (A, B), not 1",
          "prog.asm:6:2: error: the macro M takes 2 arguments (A, B), not 3",
          "prog.asm:7:2: error: the macro N takes 0 arguments, not 1",
          "prog.asm:8:2: error: the macro N takes 0 arguments, not 2"}},
        {"a recursive macro: at each use and once at its definition",
         "A MACRO\n B\nENDM\nB MACRO\n  A\nENDM\nA\nA",
         {},
         {"prog.asm:5:3: error: the macro A invokes itself (A invokes B invokes A): a macro "
          "cannot be recursive\n  in macro B invoked at prog.asm:2\n  in macro A invoked at "
          "prog.asm:7",
          "prog.asm:1:1: error: the macro A is recursive: it is invoked within its own "
          "expansion at prog.asm:5",
          "prog.asm:5:3: error: the macro A invokes itself (A invokes B invokes A): a macro "
          "cannot be recursive\n  in macro B invoked at prog.asm:2\n  in macro A invoked at "
          "prog.asm:8"}},
        {"an unterminated macro: at its definition and its uses",
         "INCLUDE \"m.asm\"\nM\nN MACRO\nM\nO MACRO\nENDM\nN",
         {{"m.asm", "\n M MACRO\n LDA 5"}},
         {"m.asm:2:2: error: the macro M has no ENDM: its definition runs to the end of m.asm; "
          "end it with ENDM\n  included from prog.asm:1",
          "prog.asm:2:1: error: the macro M (defined at m.asm:2) has no ENDM: end its "
          "definition with ENDM",
          "prog.asm:3:1: error: the macro N has no ENDM before the MACRO at prog.asm:5: end it "
          "with ENDM",
          "prog.asm:7:1: error: the macro N (defined at prog.asm:3) has no ENDM: end its "
          "definition with ENDM"}},
        {"INCLUDE in a macro's body",
         "M MACRO\n  INCLUDE \"x.asm\"\nENDM",
         {},
         {"prog.asm:2:3: error: INCLUDE cannot stand in a macro's body: include the file "
          "outside the macro"}},
        {"a ?name outside a macro's body, also as an argument",
         "  JMP ?L ; ?comment\n'?' \"?\"\nM MACRO A\nENDM\nM ?X",
         {},
         {"prog.asm:1:7: error: '?L': a name that begins with '?' is new in each expansion of "
          "a macro, and stands only in a macro's body",
          "prog.asm:5:3: error: '?X': a name that begins with '?' is new in each expansion of "
          "a macro, and stands only in a macro's body"}},
        {"a line that its arguments make too long",
         "M MACRO A\n A A\nENDM\nM " + std::string(2047, 'X') + "\nM " + std::string(2048, 'X'),
         {},
         {"prog.asm:2:1: error: with its arguments this line of the macro M grows to 4098 "
          "characters, past the limit of 4096: give shorter arguments\n"
          "  in macro M invoked at prog.asm:5"}},
    };
    for (const ErrorCase& c : cases) {
        // The directory "inc" is passed for the missing include, whose message must list
        // inc/no.asm after no.asm.
        const Expansion e(input(c.source, c.files, {"inc"}));
        EXPECT_EQ(e.errors, c.errors) << c.what;
    }
}

// Checks both sides of the depth limit with one chain of macros: started at M2 it is 16 deep and
// expands, started at M1 it is 17 deep and fails.
TEST(SourceExpander, MacrosNestSixteenDeepAndNoDeeper) {
    // M1 invokes M2, ... M16 invokes M17, which holds a word.
    std::string source;
    for (int i = 1; i <= 17; ++i) {
        source += "M" + std::to_string(i) + " MACRO\n";
        source += i < 17 ? " M" + std::to_string(i + 1) + "\n" : " 017\n";
        source += "ENDM\n";
    }
    const Expansion sixteen(input(source + "M2"));
    EXPECT_EQ(sixteen.errors, Lines{});
    // An ASSERT and not an EXPECT, because back() on an empty vector is undefined.
    ASSERT_FALSE(sixteen.code.empty());
    // The first 11 characters are exactly "prog.asm:50", which leaves out the long chain of
    // invocations after it.
    EXPECT_EQ(sixteen.code.back().substr(0, 11), "prog.asm:50");
    EXPECT_NE(sixteen.code.back().find(" 017"), std::string::npos);

    const Expansion seventeen(input(source + "M1"));
    ASSERT_EQ(seventeen.errors.size(), 1U);
    // Only the message itself is compared here. The notes that follow it are checked by number
    // below.
    EXPECT_EQ(seventeen.errors[0].substr(0, seventeen.errors[0].find('\n')),
              "prog.asm:47:2: error: macros nest more than 16 deep (M1 invokes M2 invokes M3 "
              "invokes M4 invokes M5 invokes M6 invokes M7 invokes M8 invokes M9 invokes M10 "
              "invokes M11 invokes M12 invokes M13 invokes M14 invokes M15 invokes M16 invokes "
              "M17): invoke fewer macros within each other");
    // One "in macro" note, each after a newline, for every macro being expanded when the limit is
    // hit, M16 out to M1. M17 was never entered and has none.
    EXPECT_EQ(std::count(seventeen.errors[0].begin(), seventeen.errors[0].end(), '\n'), 16);
}

// The nesting is only eight deep, within the limit of 16, so it is the limit on the number of
// lines that must stop this source.
TEST(SourceExpander, AMacroThatMultipliesWithoutEndStopsTheAssembly) {
    // Each macro invokes the one below it ten times: 10^7 lines.
    std::string source = "M0 MACRO\n 0\nENDM\n";
    for (int i = 1; i <= 7; ++i) {
        source += "M" + std::to_string(i) + " MACRO\n";
        for (int k = 0; k < 10; ++k) source += " M" + std::to_string(i - 1) + "\n";
        source += "ENDM\n";
    }
    const Expansion e(input(source + "HLT\n  M7\nHLT"));
    // There is a single error, placed at the outermost invocation in the main source and not at
    // the nested line where the count ran out.
    EXPECT_EQ(e.errors,
              Lines{"prog.asm:89:3: error: the expansion of M7 makes more than 1000000 lines of "
                    "macros and includes, and the assembly stops there: does a macro invoke "
                    "others without end?"});
    EXPECT_NE(e.code.back(), "prog.asm:90 HLT");
}

// Diagnostics found in expanded text must point into the macro's body as written, although
// arguments and ?names change the length of the line.
TEST(SourceExpander, ColumnsOfAnExpandedLineMapBackToTheBody) {
    SourceInput in = input("M MACRO A, B\n  LDA A+?L+B\nENDM\nM LONGNAME, X");
    ConditionHooks hooks;
    // The source has no IF or IFDEF, so the answers of these two hooks do not affect the result.
    hooks.evaluate = [](std::string_view, const SourceLine&, int64_t) {
        return std::optional<int64_t>(1);
    };
    hooks.is_defined = [](const std::string&, const SourceLine&) { return false; };
    SourceExpander ex(std::move(in), hooks);
    // Ends up as the last line that came from an expansion, here the only line of the body. It is
    // used after next() has run to the end, so the test relies on the expander keeping its lines
    // valid.
    const SourceLine* line = nullptr;
    while (const SourceLine* l = ex.next())
        if (l->context != 0) line = l;
    // Both checks stop the test on failure: the pointer is dereferenced next, and the column table
    // makes sense only for this exact text.
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->text, "  LDA LONGNAME+?L#1+X");
    //                     123456789012345678901
    // The body:           "  LDA A+?L+B"
    const std::vector<std::pair<int64_t, int64_t>> columns = {
        {3, 3}, {7, 7}, {14, 7}, {15, 8}, {16, 9}, {19, 9}, {20, 11}, {21, 12}, {22, 13}};
    for (const auto& [text_column, source_column] : columns)
        EXPECT_EQ(ex.source_column(*line, text_column), source_column) << text_column;
    // The column passed in is that of the expanded text; X at 21 is reported at 12, where B stands
    // in the body.
    const SourceDiagnostic d = ex.at(*line, 21, Severity::Warning, "X is odd");
    EXPECT_EQ(ex.format(d), "prog.asm:2:12: warning: X is odd\n  in macro M invoked at prog.asm:4");
}

// The list from lines() holds what was passed over as well: the macro's definition, the directives
// and the line in the false branch. Body line " 1" appears twice, as a Definition where it is
// written and as Code where it is expanded.
TEST(SourceExpander, KeepsEveryLineForTheSecondPass) {
    const Expansion e(input("M MACRO\n 1\nENDM\nIF 0\n2\nELSE\nL: M\nENDIF"));
    std::vector<LineKind> kinds;
    for (const SourceLine& l : e.lines) kinds.push_back(l.kind);
    EXPECT_EQ(kinds, (std::vector<LineKind>{
                         LineKind::Definition, LineKind::Definition, LineKind::Definition,
                         LineKind::Directive, LineKind::Skipped, LineKind::Directive,
                         LineKind::Invocation, LineKind::Code, LineKind::Directive}));
    // For an invocation, text is the whole line while code() stops before the macro's name,
    // leaving just the label to assemble. The expansion follows as lines of its own.
    EXPECT_EQ(e.lines[6].text, "L: M");
    EXPECT_EQ(e.lines[6].code(), "L: ");
    EXPECT_EQ(e.lines[7].text, " 1");
}

// Repeats the file checks on the real file system through host_files, where the kinds of file come
// from the operating system.
TEST(SourceExpander, TheHostsDirectoriesAndFifosAreRefused) {
    const test::TempDir dir("expander");
    dir.put("lib.asm", "LDA 5\n");
    std::filesystem::create_directory(dir.path("sub"));
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here,
    // so the expander has to refuse it without waiting on it. An ASSERT, because the third INCLUDE
    // needs the FIFO to exist.
    ASSERT_EQ(mkfifo(dir.path("pipe").c_str(), 0600), 0);
    // The program's text is passed in memory below. This empty file exists so that INCLUDE
    // "prog.asm" has something on disk to find.
    dir.put("prog.asm", "");
    // The last INCLUDE leaves the directory and comes back into it by name. Its expected origin is
    // the plain path of lib.asm, so the detour must not show in file names.
    SourceInput in = input(
        "INCLUDE \"lib.asm\"\nINCLUDE \"sub\"\nINCLUDE \"pipe\"\n"
        "INCLUDE \"prog.asm\"\nINCLUDE \"../" +
        dir.dir().filename().string() + "/lib.asm\"");
    // With the full path as its name, the main file's directory is the temporary one, and names in
    // quotes are found beside it.
    in.main_name = dir.path("prog.asm");
    in.files = host_files();
    const Expansion e(std::move(in));
    const std::string d = dir.dir().string() + "/";
    EXPECT_EQ(e.code, (Lines{d + "lib.asm:1@" + d + "prog.asm:1 LDA 5",
                             d + "lib.asm:1@" + d + "prog.asm:5 LDA 5"}));
    EXPECT_EQ(e.errors,
              (Lines{d + "prog.asm:2:9: error: cannot include \"sub\": " + d +
                         "sub: Is a directory (INCLUDE names a readable source file)",
                     d + "prog.asm:3:9: error: cannot include \"pipe\": " + d +
                         "pipe: not a regular file (INCLUDE names a readable source file)",
                     d + "prog.asm:4:9: error: INCLUDE \"prog.asm\" names the file it stands "
                         "in: a file cannot include itself"}));
}

// A leading dot marks a local name, which is joined to its parent and folded to upper case. Any
// other name is just folded, and a dot alone stays as it is. A local name with an empty parent has
// no result.
TEST(SourceExpander, QualifiesLocalNamesUnderTheirParent) {
    EXPECT_EQ(qualify_local_name(".loop", "PRINT"), "PRINT.LOOP");
    EXPECT_EQ(qualify_local_name("Start", "PRINT"), "START");
    EXPECT_EQ(qualify_local_name(".", "PRINT"), ".");
    EXPECT_EQ(qualify_local_name(".LOOP", ""), std::nullopt);
    EXPECT_TRUE(is_parent_label("PRINT"));
    EXPECT_FALSE(is_parent_label(".LOOP"));
    // A label made from a ?name does not become a parent, so such a label in a macro does not take
    // over the local names that follow.
    EXPECT_FALSE(is_parent_label("?L#3"));
    EXPECT_TRUE(is_expander_directive("endif"));
    // TEXT is reserved as a statement, so no macro may bear its name, but it is not one of the
    // directives that the expander handles itself.
    EXPECT_FALSE(is_expander_directive("TEXT"));
}

}  // namespace
}  // namespace h112
