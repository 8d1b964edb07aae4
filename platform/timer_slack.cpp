/*
 * Sets the calling thread's timer slack to 1000 ns on Linux, and does nothing elsewhere.
 */
#include "platform/timer_slack.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace h112 {

void request_fine_timer_slack() {
#if defined(__linux__)
    constexpr unsigned long kSlackNanoseconds = 1000;
    prctl(PR_SET_TIMERSLACK, kSlackNanoseconds, 0, 0, 0);
#endif
}

}  // namespace h112
