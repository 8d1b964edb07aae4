// The predecoded stretch with threaded dispatch: every handler ends in a
// jump of its own through the table of handler addresses, which the
// processor's branch predictor learns per handler. Label addresses and
// computed jumps are a GCC and Clang extension, hence the one warning
// turned off for this file.

#include <algorithm>
#include <cstdint>

#include "cpu/instructions.h"
#include "cpu/predecoded_stretch.h"

namespace h112 {

// WebAssembly has no computed jumps: its compiler makes one switch of them,
// slower than the portable switch itself, which runs there instead.
#if defined(__GNUC__) && !defined(__EMSCRIPTEN__)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wgnu-label-as-value"
#endif

namespace {

template <int kWatch>
int64_t threaded(MachineState& s, PredecodedMemory& table, int64_t stretch) {
#define H112_LABEL_ADDRESS(op) &&handler_##op,
    static const void* const kHandlers[] = {H112_DECODED_OPS(H112_LABEL_ADDRESS)};
#undef H112_LABEL_ADDRESS
    static_assert(sizeof kHandlers / sizeof kHandlers[0] == kDecodedOps);
#define H112_DISPATCH_OP(op) goto* kHandlers[op]
#define H112_HANDLER(op) handler_##op:
#include "cpu/predecoded_stretch_body.inc"
#undef H112_DISPATCH_OP
#undef H112_HANDLER
}

}  // namespace

int64_t threaded_stretch(MachineState& s, PredecodedMemory& table, int64_t stretch) {
    if (table.watched_writes == nullptr) return threaded<0>(s, table, stretch);
    return table.watched_reads == nullptr ? threaded<1>(s, table, stretch)
                                          : threaded<2>(s, table, stretch);
}

#pragma GCC diagnostic pop

#else

int64_t threaded_stretch(MachineState& s, PredecodedMemory& table, int64_t stretch) {
    return switch_stretch(s, table, stretch);
}

#endif

}  // namespace h112
