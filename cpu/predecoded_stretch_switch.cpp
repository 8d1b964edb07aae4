// The predecoded stretch with a portable switch: every handler goes back to
// one switch on the entry's handler.

#include <algorithm>
#include <cstdint>

#include "cpu/instructions.h"
#include "cpu/predecoded_stretch.h"

namespace h112 {

namespace {

template <int kWatch>
int64_t switched(MachineState& s, PredecodedMemory& table, int64_t stretch) {
#define H112_DISPATCH_OP(op) goto dispatch
#define H112_HANDLER(op) handler_##op:
#include "cpu/predecoded_stretch_body.inc"
#undef H112_DISPATCH_OP
#undef H112_HANDLER
dispatch:
    switch (e->op) {
#define H112_CASE(op) \
    case op: goto handler_##op;
        H112_DECODED_OPS(H112_CASE)
#undef H112_CASE
        default: goto handler_kOpExact;
    }
}

}  // namespace

int64_t switch_stretch(MachineState& s, PredecodedMemory& table, int64_t stretch) {
    if (table.watched_writes == nullptr) return switched<0>(s, table, stretch);
    return table.watched_reads == nullptr ? switched<1>(s, table, stretch)
                                          : switched<2>(s, table, stretch);
}

}  // namespace h112
