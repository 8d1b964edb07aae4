// What an assembly reports: its diagnostics. The work is done in the files
// named after their parts: lexer, parser, expression, passes, listing,
// tape_output and source_file.
#include "asm/assembler.h"

#include <algorithm>

namespace h112 {

bool Assembly::has_errors() const {
    return std::any_of(diagnostics.begin(), diagnostics.end(),
                       [](const Diagnostic& d) { return d.severity == Severity::Error; });
}

std::string format_diagnostic(std::string_view file, const Diagnostic& d) {
    return std::string(file) + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) +
           (d.severity == Severity::Error ? ": error: " : ": warning: ") + d.message;
}

}  // namespace h112
