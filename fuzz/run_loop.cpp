// The run loop on every way of running a stretch against single steps:
// the input is a memory image with registers, a break, keys and words
// written during the run (see check_run_loop in run_loop_check.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/checks.h"
#include "fuzz/run_loop_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    h112::fuzz::stop_on_failure("run_loop", h112::fuzz::check_run_loop({data, size}));
    return 0;
}
