#include "fuzz/assembler_check.h"

#include <algorithm>
#include <vector>

#include "asm/assembler.h"
#include "asm/debug_map.h"
#include "asm/disassembler.h"
#include "asm/source_expander.h"
#include "cpu/machine_state.h"

namespace h112::fuzz {

std::string check_assembler(std::span<const uint8_t> input) {
    const std::string source(input.begin(), input.end());
    // No file is there for INCLUDE: the input is all of the source.
    FileAccess no_files;
    no_files.identify = [](const std::string&) { return std::string(); };
    no_files.read = [](const std::string& path) { return FileRead{false, {}, path + ": none"}; };
    AssembleOptions options;
    options.source_name = "fuzz.asm";
    options.files = &no_files;
    const Assembly a = assemble(source, options);

    // The lines as the assembler counts them: each ends at LF, a CR before
    // the LF is not part of it, and a last line needs no LF.
    std::vector<size_t> line_lengths;
    for (size_t start = 0; start < source.size();) {
        size_t end = std::min(source.find('\n', start), source.size());
        const size_t next = end + 1;
        if (end > start && source[end - 1] == '\r') --end;
        line_lengths.push_back(end - start);
        start = next;
    }
    bool any_error = false;
    const Diagnostic* previous = nullptr;
    for (size_t i = 0; i < a.diagnostics.size(); ++i) {
        const Diagnostic& d = a.diagnostics[i];
        const std::string where = "diagnostic " + std::to_string(i + 1) + " (" +
                                  std::to_string(d.line) + ":" + std::to_string(d.column) + " " +
                                  d.message + ")";
        if (d.line < 1 || d.line > static_cast<int64_t>(line_lengths.size()))
            return where + ": the source has " + std::to_string(line_lengths.size()) + " lines";
        const auto length = static_cast<int64_t>(line_lengths[static_cast<size_t>(d.line - 1)]);
        if (d.column < 1 || d.column > length + 1)
            return where + ": its line has " + std::to_string(length) + " characters";
        if (d.message.empty()) return where + ": no message";
        for (const char c : d.message)
            if (c < 0x20 || c > 0x7e) return where + ": a byte that is not printable text";
        if (!d.file.empty()) return where + ": in the file " + d.file + ", which is none";
        // Those of lines outside macros come in the order of the source.
        if (d.through.empty() && previous &&
            (previous->line > d.line || (previous->line == d.line && previous->column > d.column)))
            return where + ": out of order";
        if (d.through.empty()) previous = &d;
        any_error = any_error || d.severity == Severity::Error;
    }
    if (a.has_errors() != any_error) return "has_errors() does not match the diagnostics";
    if (a.has_errors()) return {};

    // What a good assembly offers besides its words works too, and its
    // debug map reads back as it was written.
    (void)listing(a, source);
    (void)symbol_table(a);
    std::string tape_error;
    (void)tape_image(a, tape_error);
    DebugMap map;
    std::string map_error;
    if (!parse_debug_map(map_json(a.map), "fuzz.map", map, map_error))
        return "the debug map does not read back: " + map_error;
    if (map.words.size() != a.assembled.count()) return "the debug map misses words";

    const std::string again_source = disassemble(a.image, 0, kMemoryWords - 1);
    const Assembly again = assemble(again_source);
    if (again.has_errors()) {
        const Diagnostic& d = again.diagnostics.front();
        return "the disassembly does not assemble: line " + std::to_string(d.line) + ": " +
               d.message;
    }
    if (again.image != a.image) {
        const auto differ = std::mismatch(a.image.begin(), a.image.end(), again.image.begin());
        return "assembled again, word " + std::to_string(differ.first - a.image.begin()) + " is " +
               std::to_string(*differ.second) + ", not " + std::to_string(*differ.first);
    }
    return {};
}

}  // namespace h112::fuzz
