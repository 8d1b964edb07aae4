// The machine under random memory images, with the front panel, the
// keyboard and the tapes operated at random: the input is a script and the
// memory's words (see check_machine in machine_check.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/check_support.h"
#include "fuzz/machine_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const h112::fuzz::ScratchDir scratch;  // the working directory of every input
    h112::fuzz::stop_on_failure("machine", h112::fuzz::check_machine({data, size}, scratch));
    return 0;
}
