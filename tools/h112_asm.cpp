// h112-asm: the H-112 assembler. Reads one source file and writes, as
// asked, a tape image that the front panel loads, a memory image of all
// 8192 words, a listing and a symbol table. The language is described in
// asm/assembler.h and in --help.
//
// Exit status: 0 when the source assembled, 1 when it has errors (each
// reported as FILE:LINE:COLUMN: error: MESSAGE, and nothing is written), 2
// for a usage error or a file that cannot be read or written.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "asm/assembler.h"
#include "asm/instruction_table.h"
#include "platform/file.h"
#include "platform/process.h"
#include "storage/word_file.h"
#include "tools/command_line.h"

namespace {

using namespace h112;

constexpr int kExitAssembled = 0;
constexpr int kExitSourceErrors = 1;

struct Options {
    std::string source;
    std::string tape;
    std::string image;
    std::string listing;
    std::string symbols;
};

const CommandLine command_line("h112-asm");

std::string syntax_help() {
    std::string text =
        "Source syntax:\n"
        "  One statement a line; ';' starts a comment; blank lines are allowed.\n"
        "  Mnemonics, names and I are the same in any case (names are listed in capitals).\n"
        "  Numbers: 0200 is octal (a leading 0; 8 and 9 are errors in it), 128 decimal,\n"
        "  at most 4294967295. 'A' is the code of the one character between the quotes;\n"
        "  '.' is the address of the current word. Expressions join numbers, characters,\n"
        "  '.' and names with binary + and -; any term may carry unary minus signs.\n"
        "  *EXPR          the origin: the next word goes to EXPR (0 to 017777; 0 at first)\n"
        "  NAME:          a label for the next word, at the start of a line; a statement\n"
        "                 may follow it. A name: a letter, then letters, digits and _\n"
        "  NAME = EXPR    a symbol\n"
        "  LDA ADDR       memory reference; LDA I ADDR goes through the pointer at ADDR.\n"
        "                 Page zero when ADDR is below 0200 in its bank, else the current\n"
        "                 page (that of the word after the instruction), in that word's\n"
        "                 bank; an ADDR on neither is an error.\n"
        "  SHR N          a shift by N = 0 to 15 places (SHR, ASR, ROR)\n"
        "  EXPR           a data word, kept as written (-5 stays -5, 70000 stays 70000);\n"
        "                 it must lie within -2147483648 to 2147483647\n"
        "  TEXT \"HI\"      a word for each character, its code; a double quote is the word '\"'\n"
        "  A ';' between quotes is a character, not a comment.\n"
        "  Names may be used before their definition, except in '*' and '=', which take\n"
        "  only names defined above them. Defining a name twice or naming a mnemonic,\n"
        "  an undefined name, a word assembled twice at one address and a word past\n"
        "  017777 are errors.\n"
        "  Limits: 16 MiB a source, 4096 characters a line; control characters (but\n"
        "  tabs) are errors, and a NUL byte stops the assembly.\n"
        "\n"
        "Mnemonics (octal codes):\n";
    for (const Mnemonic& m : mnemonics()) {
        std::string name(m.name);
        if (m.operand == OperandKind::Address) name += " [I] ADDR";
        if (m.operand == OperandKind::Count) name += " N";
        std::string code = octal(m.code) + (m.operand == OperandKind::Count ? "+N" : "");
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
        "a word outside 0-07777 in decimal between parentheses); --symbols every name\n"
        "with its value in octal, sorted by name.";
    return text;
}

// Whether two names lead to one file (or would: neither need exist yet).
bool same_file(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    return fs::weakly_canonical(fs::absolute(a, ignored), ignored) ==
           fs::weakly_canonical(fs::absolute(b, ignored), ignored);
}

struct Output {
    std::string option;
    std::string name;
};

// One file to write: its name and all of its bytes, and the new file
// beside it while it is written.
struct Pending {
    std::string name;
    std::string bytes;
    PlatformFile file;
};

// Writes the files asked for, all or none: each goes whole to a new file
// beside its name first, and only when every one of them is on the disk do
// they take their names, one right after the other, before any directory is
// synced. A file that cannot be written leaves every old file as it was
// (the new ones are removed again as they close).
int write_outputs(const Options& o, const std::string& source, const Assembly& a,
                  const std::vector<int32_t>& tape) {
    std::vector<Pending> outputs;
    if (!o.tape.empty()) outputs.push_back({o.tape, written_words(tape), {}});
    if (!o.image.empty()) outputs.push_back({o.image, written_words(a.image), {}});
    if (!o.listing.empty()) outputs.push_back({o.listing, listing(a, source), {}});
    if (!o.symbols.empty()) outputs.push_back({o.symbols, symbol_table(a), {}});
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
    for (Pending& p : outputs) {
        if (!p.file.close()) return command_line.fail("cannot write " + p.file.error());
    }
    return kExitAssembled;
}

int run(const Options& o) {
    const std::vector<Output> outputs{
        {"-o", o.tape}, {"--image", o.image}, {"--listing", o.listing}, {"--symbols", o.symbols}};
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i].name.empty()) continue;
        if (same_file(outputs[i].name, o.source))
            return command_line.fail(outputs[i].option + " " + outputs[i].name +
                                     " is the source file");
        for (size_t j = 0; j < i; ++j) {
            if (!outputs[j].name.empty() && same_file(outputs[i].name, outputs[j].name))
                return command_line.fail(outputs[i].option + " and " + outputs[j].option +
                                         " both name " + outputs[i].name);
        }
    }

    std::string text, error;
    if (!read_source(o.source, text, error)) return command_line.fail("cannot read " + error);
    const Assembly a = assemble(text);
    std::string report;
    for (const Diagnostic& d : a.diagnostics) report += format_diagnostic(o.source, d) + '\n';
    std::cerr << report << std::flush;
    if (a.has_errors()) return kExitSourceErrors;

    std::vector<int32_t> tape;
    if (!o.tape.empty()) {
        auto words = tape_image(a, error);
        if (!words) {
            std::cerr << o.source << ": error: " << error << '\n';
            return kExitSourceErrors;
        }
        tape = std::move(*words);
    }
    return write_outputs(o, text, a, tape);
}

}  // namespace

int main(int argc, char** argv) {
    h112::ignore_broken_pipes();
    Options o;
    CLI::App app{
        "Assembles an H-112 source file into a tape image, a memory image, a listing and a "
        "symbol table.\n"
        "Errors are reported on standard error as FILE:LINE:COLUMN: error: MESSAGE.\n"
        "Exit status: 0 assembled, 1 errors in the source (nothing is written), "
        "2 usage error or unreadable/unwritable file.",
        "h112-asm"};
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
                   "write every source line with its address and word in octal")
        ->option_text("FILE")
        ->check(named);
    app.add_option("--symbols", o.symbols, "write every name with its value in octal, by name")
        ->option_text("FILE")
        ->check(named);
    app.footer(syntax_help());
    if (const auto status = command_line.parse(app, argc, argv)) return *status;
    return run(o);
}
