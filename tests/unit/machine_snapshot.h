// The whole of what stepping back restores, copied out of a machine, and
// the first difference between two copies, named: the machine's own
// snapshot (debug/machine_snapshot.h), taken from a test's machine.
#pragma once

#include <string>

#include "app/machine.h"
#include "debug/machine_snapshot.h"

namespace h112::test {

using Snapshot = MachineSnapshot;

inline Snapshot snapshot(const Machine& m) {
    return take_snapshot(m.state, m.devices);
}

// "" when the two are the same; otherwise what differs, as "A: 5, not 7"
// with the expected value first.
using h112::difference;

}  // namespace h112::test
