// h112-dis: the H-112 disassembler. Reads a memory image (or, with --tape,
// a tape image as the front panel saves it) and prints source for its words
// that h112-asm assembles back into the same words; for a tape, the words
// at both ends of its block are printed even when 0, so that the source
// assembles back into the same tape. With --map, the assembler's debug map
// of the program gives the addresses their names from the source.
//
// Exit status: 0 when the source was printed, 2 for a usage error or a file
// that cannot be read.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "asm/assembler.h"
#include "asm/debug_map.h"
#include "asm/disassembler.h"
#include "asm/instruction_table.h"
#include "cpu/machine_state.h"
#include "platform/process.h"
#include "storage/tape_image.h"
#include "storage/word_file.h"
#include "tools/command_line.h"

namespace {

using namespace h112;

constexpr int kExitPrinted = 0;

struct Options {
    std::string file;
    bool tape = false;
    std::string from;
    std::string to;
    std::string map;
};

const CommandLine command_line("h112-dis");

// An address in octal digits only, 0 to 017777.
std::optional<int32_t> address_option(const std::string& text) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 8);
    if (text.empty() || ec != std::errc{} || ptr != end || value < 0 || value > kAddressMask)
        return std::nullopt;
    return value;
}

// The words of the file, and the addresses they fill.
struct Loaded {
    Memory image{};
    int32_t first = 0;
    int32_t count = kMemoryWords;
};

// Reads the file with the machine's own lenient reader: a memory image of
// 8192 words (missing numbers 0), or a tape whose four header numbers say
// where its words go, as the front panel loads it.
std::optional<std::string> load(const Options& o, Loaded& loaded) {
    std::error_code error;
    const auto status = std::filesystem::status(o.file, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        if (!std::filesystem::is_regular_file(status)) return o.file + ": not a regular file";
        if (std::filesystem::file_size(o.file, error) > kMaxSourceBytes)
            return o.file + ": larger than the limit of " + std::to_string(kMaxSourceBytes >> 20) +
                   " MiB";
    }
    WordFile file;
    if (!file.open(o.file, FileMode::Read)) return file.error();
    if (o.tape) {
        const TapeHeader header = read_tape_header(file);
        loaded.first = recorded_start(header);
        loaded.count = words_to_load(loaded.first, header.count);
    }
    for (int32_t i = 0; i < loaded.count; ++i)
        file.read_word(loaded.image[static_cast<size_t>(loaded.first + i)]);
    file.close();
    return std::nullopt;
}

int run(const Options& o, bool has_from, bool has_to) {
    const auto from = address_option(o.from), to = address_option(o.to);
    if (has_from && !from)
        return command_line.fail("--from: '" + o.from +
                                 "' is not an octal address from 0 to 17777");
    if (has_to && !to)
        return command_line.fail("--to: '" + o.to + "' is not an octal address from 0 to 17777");
    if (from && to && *from > *to)
        return command_line.fail("--from " + o.from + " lies above --to " + o.to +
                                 ": nothing to print");

    Loaded loaded;
    if (const auto error = load(o, loaded)) return command_line.fail("cannot read " + *error);
    DebugMap map;
    std::string map_error;
    if (!o.map.empty() && !read_debug_map(o.map, map, map_error))
        return command_line.fail("cannot read the map " + map_error);
    const int32_t first = std::max(from.value_or(0), loaded.first);
    const int32_t last = std::min(to.value_or(kAddressMask), loaded.first + loaded.count - 1);

    std::string out = o.tape ? "; h112-dis: a tape of " + std::to_string(loaded.count) +
                                   " words from " + octal(loaded.first) + "\n"
                             : "; h112-dis: a memory image\n";
    // A tape's block keeps its ends, so that it assembles to the same tape.
    if (first <= last)
        out += disassemble(loaded.image, first, last, o.tape, o.map.empty() ? nullptr : &map);
    std::cout << out << std::flush;
    return std::cout ? kExitPrinted : command_line.fail("cannot write the standard output");
}

}  // namespace

int main(int argc, char** argv) {
    h112::ignore_broken_pipes();
    Options o;
    CLI::App app{
        "Prints H-112 source for the words of a memory image, one line for each word that is "
        "not 0, which h112-asm assembles back into the same words: an instruction where it "
        "gives back exactly that word, else a data word; runs of three or more characters "
        "that are data as TEXT \"...\"; the zeros between such words unless 8 or more stand "
        "together; labels L<octal> for the addresses the instructions name (or the "
        "program's own, with --map); *ADDRESS where the addresses jump; the address and the "
        "word as a comment on each line.\n"
        "Exit status: 0 printed, 2 usage error or unreadable file.",
        "h112-dis"};
    app.add_option("FILE", o.file, "the memory image (8192 numbers; missing ones are 0)")
        ->required();
    app.add_flag("--tape", o.tape,
                 "FILE is a tape image: the four header numbers (1 for the upper bank, the "
                 "address within the bank, the count, the address again), then the words; "
                 "the words at both ends of the block are printed even when 0");
    app.add_option("--map", o.map,
                   "the debug map h112-asm --map wrote for the program: its labels name the "
                   "addresses, and the words it calls data are never printed as instructions")
        ->option_text("FILE");
    auto* from_option =
        app.add_option("--from", o.from, "the first address, in octal")->option_text("OCTAL");
    auto* to_option =
        app.add_option("--to", o.to, "the last address, in octal")->option_text("OCTAL");
    if (const auto status = command_line.parse(app, argc, argv)) return *status;
    return run(o, from_option->count() > 0, to_option->count() > 0);
}
