// The Break field's address and the cassette's name against models of
// their rules: the input is the text of the field.
#include <cstddef>
#include <cstdint>

#include "fuzz/break_field_check.h"
#include "fuzz/check_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    h112::fuzz::stop_on_failure("break_field", h112::fuzz::check_break_field({data, size}));
    return 0;
}
