// The pumps: what the run loop's countdown does, how soon a pending event
// reaches its handler, and the question asked when a save fails.
#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/qt/failure_box.h"
#include "platform/qt/pump_pace.h"
#include "qt_fixture.h"

namespace h112::test {
namespace {

using std::chrono::microseconds;

// The pace with a clock of its own: `pump(n, us)` makes n pump calls that
// together last `us` microseconds, and looks when the count runs out.
class Pace : public testing::Test {
  protected:
    PumpPace pace;
    PumpPace::Clock::time_point now{};
    int32_t left = 0;

    void look() { left = pace.look(now, left); }
    void pump(int32_t calls, int64_t us) {
        left -= calls;
        now += microseconds(us);
        look();
    }
};

TEST_F(Pace, CountDoublesWhileLooksComeTooFast) {
    look();
    EXPECT_EQ(pace.count(), 1);
    for (int32_t expected : {2, 4, 8, 16}) {
        pump(pace.count(), 10);
        EXPECT_EQ(pace.count(), expected);
    }
}

TEST_F(Pace, CountHoldsInsideTheWindowOfLooks) {
    look();
    for (int i = 0; i < 10; ++i) pump(pace.count(), 50);  // 50 µs a look: doubling
    const int32_t settled = pace.count();
    pump(settled, 150);
    pump(settled, 390);
    EXPECT_EQ(pace.count(), settled);
}

TEST_F(Pace, SlowLooksCutTheCountToWhatLastsAboutTwoHundredMicroseconds) {
    look();
    for (int i = 0; i < 10; ++i) pump(pace.count(), 1);
    ASSERT_EQ(pace.count(), 1024);
    pump(1024, 4000);  // 4 ms for 1024 calls: aim at 51 calls
    EXPECT_EQ(pace.count(), 51);
    pump(51, 300);  // within the window now
    EXPECT_EQ(pace.count(), 51);
    pump(51, 500);  // a little slow: cut to 20, well below half
    EXPECT_EQ(pace.count(), 20);
}

TEST_F(Pace, CountStaysWithinItsBounds) {
    look();
    for (int i = 0; i < 40; ++i) pump(pace.count(), 1);
    EXPECT_EQ(pace.count(), PumpPace::kMaxCount);
    for (int i = 0; i < 3; ++i) pump(pace.count(), 60'000'000);
    EXPECT_EQ(pace.count(), PumpPace::kMinCount);
    pump(1, 60'000'000);
    EXPECT_EQ(pace.count(), PumpPace::kMinCount);
}

TEST_F(Pace, LookWithoutPumpCallsLeavesTheCountAlone) {
    look();
    for (int i = 0; i < 5; ++i) pump(pace.count(), 1);
    ASSERT_EQ(pace.count(), 32);
    // The printer delay looks 50 times a character on its own, quickly or
    // slowly: no pump call came in between, so nothing is learned.
    for (int64_t us : {1, 1, 5000, 1}) {
        now += microseconds(us);
        look();
    }
    EXPECT_EQ(pace.count(), 32);
}

TEST_F(Pace, PartOfTheCountIsMeasuredAtItsOwnRate) {
    look();
    for (int i = 0; i < 8; ++i) pump(pace.count(), 1);
    ASSERT_EQ(pace.count(), 256);
    // A handler began (restart) with 100 calls left; 50 of them took 200 µs,
    // so the whole count would take 1 ms.
    now += microseconds(5000);
    pace.restart(now, 100);
    left = 50;
    now += microseconds(200);
    look();
    EXPECT_EQ(pace.count(), 50);
}

TEST_F(RecordingPlatform, PumpDeliversAPendingEventWithinItsCount) {
    const WindowId w = open();
    // A long run with nothing to deliver lets the count grow.
    for (int i = 0; i < 200'000; ++i) platform.pump_events();
    const int64_t bound = platform.pump_countdown() + 1;
    ASSERT_GE(bound, 1);
    request_close(platform.widget(w));
    int32_t calls = 0;
    while (delivered.empty() && calls <= bound) {
        platform.pump_events();
        ++calls;
    }
    EXPECT_EQ(take(), (std::vector<Delivered>{{w, {EventKind::Close}}}));
    EXPECT_LE(calls, bound);
}

TEST_F(RecordingPlatform, WaitReturnsOnceAnEventIsDelivered) {
    const WindowId w = open();
    settle();
    QTimer::singleShot(20, platform.widget(w), [&] { request_close(platform.widget(w)); });
    for (int i = 0; i < 100 && delivered.empty(); ++i) platform.wait_events();
    EXPECT_EQ(take(), (std::vector<Delivered>{{w, {EventKind::Close}}}));
}

TEST_F(RecordingPlatform, OnlyTheGiveUpButtonGivesUp) {
    // What the operator does once the box is up.
    struct Case {
        const char* does;
        std::function<void(FailureBox&)> act;
        FailureChoice expected;
    };
    const Case cases[] = {
        {"clicks Retry", [](FailureBox& b) { b.retry_button()->click(); }, FailureChoice::Retry},
        {"presses Enter", [](FailureBox& b) { QTest::keyClick(&b, Qt::Key_Return); },
         FailureChoice::Retry},
        {"clicks Quit without saving",
         [](FailureBox& b) { QTest::mouseClick(b.give_up_button(), Qt::LeftButton); },
         FailureChoice::GiveUp},
        {"presses Escape", [](FailureBox& b) { QTest::keyClick(&b, Qt::Key_Escape); },
         FailureChoice::Dismissed},
        {"closes the box", [](FailureBox& b) { b.close(); }, FailureChoice::Dismissed},
        {"asks the window system to close it",
         [](FailureBox& b) { QCoreApplication::postEvent(b.windowHandle(), new QCloseEvent); },
         FailureChoice::Dismissed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.does);
        QString shown;
        QStringList buttons;
        QTimer operator_;
        operator_.setInterval(10);
        QObject::connect(&operator_, &QTimer::timeout, [&] {
            auto* box = qobject_cast<FailureBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return;
            operator_.stop();
            shown = box->message();
            for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) buttons << b->text();
            c.act(*box);
        });
        operator_.start();
        EXPECT_EQ(
            platform.report_failure("mainmem.112 could not be written", "Quit without saving"),
            c.expected);
        EXPECT_EQ(shown, "mainmem.112 could not be written");
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Quit without saving", "Retry"}));
    }
}

}  // namespace
}  // namespace h112::test
