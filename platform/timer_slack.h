// How late the host may wake the program from a sleep.
#pragma once

namespace h112 {

// Asks the host to wake the program's sleeps within about a microsecond of
// their end, instead of the default tens of microseconds: the printer delay
// sleeps in passes as short as 30 µs. Does nothing where the host cannot.
void request_fine_timer_slack();

}  // namespace h112
