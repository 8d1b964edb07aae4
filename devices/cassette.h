// The cassette tape unit: the tape's name from the CassetteWindow, the
// program's word-by-word tape operations, and the panel's block transfers.
#pragma once

#include "platform/platform.h"

namespace h112 {

struct Machine;

// The CassetteWindow's handler.
void handle_cassette_event(Machine& m, const WindowEvent& e);

}  // namespace h112
