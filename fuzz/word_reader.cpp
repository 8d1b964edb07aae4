// The word reader against a model of its reading rules, and the memory
// image's round trip: the input is the bytes of a word file.
#include <cstddef>
#include <cstdint>

#include "fuzz/check_support.h"
#include "fuzz/word_reader_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const h112::fuzz::ScratchDir scratch;
    h112::fuzz::stop_on_failure("word_reader",
                                h112::fuzz::check_word_reader({data, size}, scratch.path()));
    return 0;
}
