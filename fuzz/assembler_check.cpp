#include "fuzz/assembler_check.h"

#include <algorithm>
#include <vector>

#include "asm/assembler.h"
#include "asm/disassembler.h"
#include "cpu/machine_state.h"

namespace h112::fuzz {

std::string check_assembler(std::span<const uint8_t> input) {
    const std::string source(input.begin(), input.end());
    const Assembly a = assemble(source);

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
        if (i > 0) {
            const Diagnostic& before = a.diagnostics[i - 1];
            if (before.line > d.line || (before.line == d.line && before.column > d.column))
                return where + ": out of order";
        }
        any_error = any_error || d.severity == Severity::Error;
    }
    if (a.has_errors() != any_error) return "has_errors() does not match the diagnostics";
    if (a.has_errors()) return {};

    // What a good assembly offers besides its words works too.
    (void)listing(a, source);
    (void)symbol_table(a);
    std::string tape_error;
    (void)tape_image(a, tape_error);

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
