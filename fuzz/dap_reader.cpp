// The debug adapter's message reader: the input is the bytes of the
// channel, after a first byte that chooses the size of the chunks.
#include <cstddef>
#include <cstdint>

#include "fuzz/check_support.h"
#include "fuzz/dap_reader_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    h112::fuzz::stop_on_failure("dap_reader", h112::fuzz::check_dap_reader({data, size}));
    return 0;
}
