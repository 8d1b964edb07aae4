// h112-asm: the H-112 assembler. Reads one source file (and the files it
// includes) and writes, as asked, a tape image that the front panel loads,
// a memory image of all 8192 words, a listing, a symbol table and a debug
// map. The language is described in asm/assembler.h, docs/assembler.md and
// --help.
//
// Exit status: 0 when the source assembled, 1 when it has errors (each
// reported as FILE:LINE:COLUMN: error: MESSAGE, and nothing is written) or
// warnings with --warnings-as-errors, 2 for a usage error or a file that
// cannot be read or written.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "asm/assembler.h"
#include "asm/debug_map.h"
#include "asm/instruction_table.h"
#include "platform/file.h"
#include "platform/process.h"
#include "storage/word_file.h"
#include "tools/command_line.h"

namespace {

using namespace h112;

// Turns one command line into an assembly run whose result is the exit status. main binds the
// options to an Options value and hands it to run, which refuses clashing file names, reads and
// assembles the source, reports the diagnostics and builds the tape words. write_outputs comes
// last and is the one place where output files are made, so each earlier return leaves the old
// files alone. Failures of usage or files go through command_line.fail, which gives 2; faults in
// the source give kExitSourceErrors.
constexpr int kExitAssembled = 0;
constexpr int kExitSourceErrors = 1;

// Filled by the parser and read-only afterwards. An empty file name means that the option was not
// given; main's validator refuses empty names on the command line, so the two cases cannot be
// confused.
struct Options {
    std::string source;
    std::string tape;
    std::string image;
    std::string listing;
    std::string symbols;
    std::string map;
    std::vector<std::string> include_dirs;
    std::vector<std::string> definitions;
    // With both flags false, run picks LinkPolicy::Warn; the parser refuses the two together.
    bool links = false;
    bool no_links = false;
    bool warnings_as_errors = false;
};

// The name that stands for standard output.
const std::string kStandardOutput = "-";

// At namespace scope because write_outputs, run and main all report through it; fail returns the
// status, so a caller can print and return in one statement.
const CommandLine command_line("h112-asm");

// Builds the footer of --help. The mnemonic list is generated from mnemonics(), so a change to
// that table shows up here by itself, while the prose around it has to be kept in step by hand.
std::string syntax_help() {
    std::string text =
        "Source syntax:\n"
        "  One statement a line; ';' starts a comment; blank lines are allowed.\n"
        "  Mnemonics, names and I are the same in any case (names are listed in capitals).\n"
        "  Numbers: 0200 is octal (a leading 0; 8 and 9 are errors in it), 128 decimal,\n"
        "  at most 4294967295. 'A' is the code of the one character between the quotes;\n"
        "  '.' is the address of the current word. Expressions: unary - + ~, then\n"
        "  * / %, + -, << >>, &, ^, | as in C, and parentheses; + and - are exact, the\n"
        "  others work on 32-bit signed values (MSG & 07777: MSG's address in its bank).\n"
        "  *EXPR          the origin: the next word goes to EXPR (0 to 017777; 0 at first)\n"
        "  NAME:          a label for the next word, at the start of a line; a statement\n"
        "                 may follow it. A name: a letter, then letters, digits and _\n"
        "  .NAME:         a local label, PARENT.NAME under the nearest label above\n"
        "  NAME = EXPR    a symbol\n"
        "  LDA ADDR       memory reference; LDA I ADDR goes through the pointer at ADDR.\n"
        "                 Page zero when ADDR is below 0200 in its bank, else the current\n"
        "                 page (that of the word after the instruction), in that word's\n"
        "                 bank; an ADDR elsewhere in the bank is reached through a link\n"
        "                 word in the current page's pool (a warning; see --links), one\n"
        "                 in the other bank is an error.\n"
        "  LDA =EXPR      a literal: EXPR in the pool at the top of the current page\n"
        "  SHR N          a shift by N = 0 to 15 places (SHR, ASR, ROR)\n"
        "  EXPR           a data word, kept as written (-5 stays -5, 70000 stays 70000);\n"
        "                 it must lie within -2147483648 to 2147483647\n"
        "  TEXT \"HI\"      a word for each character, its code; a double quote is the word '\"'\n"
        "  BLOCK N        N words of 0\n"
        "  PAGE           on to the start of the next page (none at a page's start)\n"
        "  INCLUDE \"F\"    the lines of F (beside the file, then in each -I DIR)\n"
        "  M MACRO A, B   a macro, up to ENDM; M X, Y expands it; ?NAME labels are its own\n"
        "  IF EXPR, IFDEF NAME, IFNDEF NAME, ELSE, ENDIF: conditional assembly\n"
        "  A ';' between quotes is a character, not a comment.\n"
        "  Names may be used before their definition, except in '*', '=', BLOCK and IF,\n"
        "  which take only names defined above them. Defining a name twice or naming a\n"
        "  mnemonic, an undefined name, a word assembled twice at one address, a word\n"
        "  past 017777 and code over a page's pool are errors.\n"
        "  Limits: 16 MiB a source, 4096 characters a line; control characters (but\n"
        "  tabs) are errors, and a NUL byte stops the assembly.\n"
        "\n"
        "Mnemonics (octal codes):\n";
    for (const Mnemonic& m : mnemonics()) {
        std::string name(m.name);
        if (m.operand == OperandKind::Address) name += " [I] ADDR";
        if (m.operand == OperandKind::Count) name += " N";
        // For a shift the table's code is only the base, and "+N" shows that the count is added to
        // it.
        std::string code = octal(m.code) + (m.operand == OperandKind::Count ? "+N" : "");
        // resize would cut a longer string, so the width is never less than the present length.
        // "LDA [I] ADDR" has 12 characters and gets 2 blanks; the code column is padded to 8 in
        // the same way, and that padding is the gap before the meaning.
        name.resize(std::max<size_t>(name.size(), 14), ' ');
        code.resize(std::max<size_t>(code.size(), 8), ' ');
        text += "  " + name + " " + code + std::string(m.meaning) + "\n";
    }
    text +=
        "\n"
        "Outputs: -o writes the words from the lowest assembled address to the highest\n"
        "(gaps as 0, at most 4096) as the front panel's SAVE writes a tape: 1 if that\n"
        "address is 4096 or above else 0, the address AND 4095, the count, the address\n"
        "AND 4095 again, then the words. --image writes all 8192 words (0 where nothing\n"
        "was assembled) as a memory image. Every file is written beside its target, and\n"
        "all of them are renamed over their targets once every one is complete: a file\n"
        "that cannot be written leaves all the old ones; nothing is written when the\n"
        "source has errors.\n"
        "--listing shows every line with its address (five octal digits) and word (four;\n"
        "a word outside 0-07777 in decimal between parentheses), the pools' words, and\n"
        "every name with its value and the lines that define and use it; --symbols every\n"
        "name with its value in octal, sorted by name; --map the debug map (JSON: every\n"
        "symbol, and the file, line, column and kind of every word). '-' as the name of\n"
        "--listing, --symbols or --map writes it to standard output, after every file.\n"
        "Warnings are FILE:LINE:COLUMN: warning: MESSAGE; --warnings-as-errors fails\n"
        "the assembly on any.";
    return text;
}

// Whether two names lead to one file (or would: neither need exist yet).
bool same_file(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    // The overloads that take an error code do not throw, so an odd path cannot end the program
    // here. weakly_canonical resolves links in the part of the path that exists and tidies the
    // rest as text: "a.tape" and "./a.tape" compare equal even before either is made.
    std::error_code ignored;
    return fs::weakly_canonical(fs::absolute(a, ignored), ignored) ==
           fs::weakly_canonical(fs::absolute(b, ignored), ignored);
}

// Pairs a name with the option that gave it, so that run's messages can say which options clash.
struct Output {
    std::string option;
    std::string name;
};

// One file to write: its name and all of its bytes, and the new file
// beside it while it is written.
struct Pending {
    std::string name;
    std::string bytes;
    // Open from the first loop of write_outputs to its last; on an early return it is destroyed
    // along with the vector.
    PlatformFile file;
};

// Writes the files asked for, all or none: each goes whole to a new file
// beside its name first, and only when every one of them is on the disk do
// they take their names, one right after the other, before any directory is
// synced. A file that cannot be written leaves every old file as it was
// (the new ones are removed again as they close). What goes to standard
// output ("-") is printed after every file is written.
int write_outputs(const Options& o, const std::string& source, const Assembly& a,
                  const std::vector<int32_t>& tape) {
    // Every text is generated and the vector filled before the first file is opened, so a growing
    // vector never has to move an open file.
    std::vector<Pending> outputs;
    std::string printed;
    // Collects the texts sent to standard output in the order of the calls: listing, symbols, map.
    const auto add = [&](const std::string& name, std::string bytes) {
        if (name == kStandardOutput)
            printed += bytes;
        else
            outputs.push_back({name, std::move(bytes), {}});
    };
    // The tape and the memory image bypass add, so "-" is an ordinary file name for these two.
    if (!o.tape.empty()) outputs.push_back({o.tape, written_words(tape), {}});
    if (!o.image.empty()) outputs.push_back({o.image, written_words(a.image), {}});
    if (!o.listing.empty()) add(o.listing, listing(a, source));
    if (!o.symbols.empty()) add(o.symbols, symbol_table(a));
    if (!o.map.empty()) add(o.map, map_json(a.map));
    // The steps stop at the first that fails, so error() is asked right after the failure it
    // describes. No target has been renamed yet at this point.
    for (Pending& p : outputs) {
        if (!p.file.open_temp_beside(p.name) || !p.file.write_all(p.bytes) || !p.file.sync())
            return command_line.fail("cannot write " + p.file.error());
    }
    for (Pending& p : outputs) {
        if (!p.file.rename()) return command_line.fail("cannot write " + p.file.error());
    }
    for (Pending& p : outputs) {
        if (!p.file.settle()) return command_line.fail("cannot write " + p.file.error());
    }
    // Closed by hand rather than left to the destructor, which could not turn a failure into an
    // exit status.
    for (Pending& p : outputs) {
        if (!p.file.close()) return command_line.fail("cannot write " + p.file.error());
    }
    // Reached only when every file step has succeeded, so a failed run prints none of the texts.
    std::cout << printed << std::flush;
    return kExitAssembled;
}

// Checks names before it reads anything, so a wrong command line is refused without touching a
// file.
int run(const Options& o) {
    // The order matters: the test i >= 2 below takes the first two entries as the outputs that
    // cannot go to standard output.
    const std::vector<Output> outputs{{"-o", o.tape},
                                      {"--image", o.image},
                                      {"--listing", o.listing},
                                      {"--symbols", o.symbols},
                                      {"--map", o.map}};
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i].name.empty()) continue;
        // Standard output may take any of the texts, and all of them.
        if (outputs[i].name == kStandardOutput && i >= 2) continue;
        // Without this check the rename in write_outputs would put the output in place of the
        // source.
        if (same_file(outputs[i].name, o.source))
            return command_line.fail(outputs[i].option + " " + outputs[i].name +
                                     " is the source file");
        // Looking only at earlier entries compares each pair once. With -o a --image ./a, i = 1
        // meets j = 0 and the message is "--image and -o both name ./a".
        for (size_t j = 0; j < i; ++j) {
            if (!outputs[j].name.empty() && same_file(outputs[i].name, outputs[j].name))
                return command_line.fail(outputs[i].option + " and " + outputs[j].option +
                                         " both name " + outputs[i].name);
        }
    }

    std::string text, error;
    if (!read_source(o.source, text, error)) return command_line.fail("cannot read " + error);
    AssembleOptions options;
    options.source_name = o.source;
    options.include_dirs = o.include_dirs;
    options.definitions = o.definitions;
    // Neither flag leaves the middle course: far references are linked, with a warning.
    options.links = o.links      ? LinkPolicy::Allow
                    : o.no_links ? LinkPolicy::Refuse
                                 : LinkPolicy::Warn;
    const Assembly a = assemble(text, options);
    std::string report;
    for (const Diagnostic& d : a.diagnostics) report += format_diagnostic(o.source, d) + '\n';
    // Printed before the errors are judged, so the warnings of a successful assembly are seen too.
    std::cerr << report << std::flush;
    if (a.has_errors() || (o.warnings_as_errors && a.has_warnings())) return kExitSourceErrors;

    std::vector<int32_t> tape;
    // The tape is built only when asked for, so a program that cannot be made into one can still
    // give a listing or a memory image. Its faults count as source errors, status 1, and come
    // before any file is written.
    if (!o.tape.empty()) {
        Diagnostic fault;
        auto words = tape_image(a, fault);
        if (!words) {
            if (fault.line == 0) {
                std::cerr << o.source << ": error: " << fault.message << '\n';
            } else {
                std::cerr << format_diagnostic(o.source, fault) << '\n';
            }
            return kExitSourceErrors;
        }
        tape = std::move(*words);
    }
    return write_outputs(o, text, a, tape);
}

}  // namespace

int main(int argc, char** argv) {
    h112::ignore_broken_pipes();
    // The parser keeps references to these fields and fills them during parse, so o has to be
    // declared before app and outlive it.
    Options o;
    CLI::App app{
        "Assembles an H-112 source file into a tape image, a memory image, a listing, a "
        "symbol table and a debug map.\n"
        "Errors and warnings are reported on standard error as FILE:LINE:COLUMN: error: "
        "MESSAGE (or warning:).\n"
        "Exit status: 0 assembled, 1 errors in the source (nothing is written; warnings too "
        "with --warnings-as-errors), "
        "2 usage error or unreadable/unwritable file.",
        "h112-asm"};
    // CLI11 takes the returned text as the error message and accepts the value when there is none.
    const CLI::Validator named(
        [](const std::string& name) { return name.empty() ? "an empty file name" : ""; }, "");
    app.add_option("SOURCE", o.source, "the source file")->required()->check(named);
    app.add_option("-o", o.tape, "write a tape image, as the front panel's SAVE writes one")
        ->option_text("TAPE")
        ->check(named);
    app.add_option("--image", o.image, "write all 8192 words as a memory image, like mainmem.112")
        ->option_text("FILE")
        ->check(named);
    app.add_option("--listing", o.listing,
                   "write every source line with its address and word in octal, the pools, and "
                   "the symbols with where each is defined and used ('-': standard output)")
        ->option_text("FILE")
        ->check(named);
    app.add_option("--symbols", o.symbols,
                   "write every name with its value in octal, by name ('-': standard output)")
        ->option_text("FILE")
        ->check(named);
    app.add_option("--map", o.map,
                   "write the debug map: every symbol, and where each word came from (JSON; '-': "
                   "standard output)")
        ->option_text("FILE")
        ->check(named);
    // An option bound to a vector would otherwise take all the plain arguments after it: in "-I
    // inc prog.asm" the source would become a second directory. Now each -I takes one DIR and is
    // repeated for more.
    app.add_option("-I", o.include_dirs,
                   "look for INCLUDE's files in DIR too, after the including file's directory; "
                   "in the order given")
        ->option_text("DIR")
        ->allow_extra_args(false)
        ->check(named);
    // One definition for each -D, for the same reason as -I.
    app.add_option("-D", o.definitions,
                   "define NAME as EXPR (1 without it) before the first line, as NAME = EXPR")
        ->option_text("NAME[=EXPR]")
        ->allow_extra_args(false)
        ->check(named);
    auto* links = app.add_flag("--links", o.links,
                               "reach far targets in the bank through links without a warning");
    // Giving both flags is a usage error with status 2, so the order in which run tests them never
    // decides anything.
    app.add_flag("--no-links", o.no_links,
                 "make a reference that needs a link an error, as the page rule alone has it")
        ->excludes(links);
    app.add_flag("--warnings-as-errors", o.warnings_as_errors,
                 "fail the assembly (exit 1, nothing written) on any warning");
    app.footer(syntax_help());
    // Tests whether there is a status, not its value: --help gives 0 and must still end the
    // program here.
    if (const auto status = command_line.parse(app, argc, argv)) return *status;
    return run(o);
}
