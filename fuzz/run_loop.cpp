// The run loop on every way of running a stretch against single steps:
// the input is a memory image with registers, a break, keys and words
// written during the run (see check_run_loop in run_loop_check.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/check_support.h"
#include "fuzz/run_loop_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const h112::fuzz::ScratchDir scratch;  // the working directory of every run
    h112::fuzz::stop_on_failure("run_loop", h112::fuzz::check_run_loop({data, size}, scratch));
    return 0;
}
