// The BreakWindow: a field in which the operator types, in octal, the
// address at which a run is to stop.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace h112 {

struct Panel;

// The handler of the BreakWindow `window`.
void handle_break_event(Panel& panel, WindowId window, const WindowEvent& e);

// The break address for a text of the field: -1 for an empty field;
// otherwise the text read as a decimal number, rounded to the nearest
// integer, and that integer's decimal digits read again as octal (8 and 9
// count with their own values, a minus sign as 0).
int32_t break_address_from_text(std::string_view text);

// Sets break_address from the field of the newest BreakWindow.
void read_break_field(Panel& panel);

}  // namespace h112
