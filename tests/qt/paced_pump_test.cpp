// The printer delay's paced pump: it looks at the window system only once
// the last look, whoever made it, is as old as the run loop's pump lets its
// looks become (PumpPace::kAim), and always when pacing is off.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/qt/pump_pace.h"
#include "platform/qt/qt_platform.h"

namespace h112 {
namespace {

using Clock = PumpPace::Clock;

// A look made between `before` and `after`, which lie close together: the
// paced pump's answer then depends on the aim alone, not on when exactly
// within them the look was made.
struct Look {
    Clock::time_point before, after;
};

Look look_now(QtPlatform& platform) {
    Look look;
    for (int tries = 0; tries < 100; ++tries) {
        look.before = Clock::now();
        platform.poll_events();
        look.after = Clock::now();
        if (look.after - look.before < std::chrono::microseconds(50)) break;
    }
    return look;
}

TEST(PacedPump, LooksOnceTheLastLookIsAsOldAsTheAim) {
    QtPlatform platform;
    const Look look = look_now(platform);
    if (look.after - look.before >= std::chrono::microseconds(50))
        GTEST_SKIP() << "no look at the window system took under 50 us in 100 tries";
    // Younger than the aim, measured from the earliest the look can have
    // been: no look. As old as the aim from the latest: a look.
    EXPECT_FALSE(
        platform.poll_events_paced(look.before + PumpPace::kAim - std::chrono::nanoseconds(1)));
    EXPECT_TRUE(platform.poll_events_paced(look.after + PumpPace::kAim));

    // Unpaced, every pump looks, however recent the last look.
    const Look again = look_now(platform);
    platform.set_paced_pumps(false);
    EXPECT_TRUE(platform.poll_events_paced(again.before));
}

}  // namespace
}  // namespace h112
