// The assembler on arbitrary source: well-formed diagnostics, and the same
// words again from the disassembly of what assembles. The input is the
// source.
#include <cstddef>
#include <cstdint>

#include "fuzz/assembler_check.h"
#include "fuzz/check_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    h112::fuzz::stop_on_failure("assembler", h112::fuzz::check_assembler({data, size}));
    return 0;
}
