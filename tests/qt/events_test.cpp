// The pumps: what the run loop's countdown does, how soon a pending event
// reaches its handler, and the question asked when a save fails.
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// The printer delay's wait: to its deadline when nothing comes (Qt's own
// business meanwhile does not end it), at once for an event pending before
// it, and as soon as another thread posts one during it.
TEST_F(RecordingPlatform, WaitUntilEndsAtTheDeadlineOrAtTheFirstEvent) {
    using Clock = std::chrono::steady_clock;
    using TimedWait = Platform::TimedWait;
    const WindowId w = open();
    settle();
    Clock::time_point woke{};

    const auto deadline = Clock::now() + std::chrono::milliseconds(3);
    QTimer::singleShot(1, platform.widget(w), [] {});  // wakes Qt, not the machine
    EXPECT_EQ(platform.wait_events_until(deadline, woke), TimedWait::Slept);
    EXPECT_GE(Clock::now(), deadline);
    EXPECT_TRUE(take().empty());

    const std::vector<Delivered> closed{{w, {EventKind::Close}}};
    request_close(platform.widget(w));
    const auto before = Clock::now();
    EXPECT_EQ(platform.wait_events_until(before + std::chrono::seconds(30), woke),
              TimedWait::Handled);
    EXPECT_EQ(take(), closed);
    EXPECT_GE(woke, before);

    // Far from its deadline, the wait ends for the event of the other thread.
    QtWindow* widget = platform.widget(w);
    std::thread poster([widget] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QCoreApplication::postEvent(widget, new QCloseEvent);
    });
    const auto far = Clock::now() + std::chrono::seconds(30);
    const TimedWait waited = platform.wait_events_until(far, woke);
    poster.join();
    EXPECT_EQ(waited, TimedWait::Handled);
    EXPECT_LT(Clock::now(), far);
    EXPECT_EQ(take(), closed);
}

// The two questions: a save that failed, where trying again loses nothing
// and is the default, and an image that could not be read, where saving
// over it would lose the old file and Enter answers as Escape does. Each
// button is checked by its label, its role and its answer, and answers on
// release, not on press; each key and way of closing the box by its answer.
TEST_F(RecordingPlatform, EachButtonAnswersForItselfAndEnterLosesNothing) {
    struct Button {
        QString label;
        QDialogButtonBox::ButtonRole role;
        FailureChoice answer;
    };
    struct Box {
        const char* is;
        std::function<FailureChoice()> ask;
        Button retry, give_up;
        FailureChoice on_enter;
        FailureChoice on_tab_space;  // the button Tab reaches first, pressed
    };
    const Box boxes[] = {
        {"a save that failed",
         [&] {
             return platform.report_failure("mainmem.112 could not be written",
                                            "Quit without saving");
         },
         {"Retry", QDialogButtonBox::AcceptRole, FailureChoice::Retry},
         {"Quit without saving", QDialogButtonBox::DestructiveRole, FailureChoice::GiveUp},
         FailureChoice::Retry,
         FailureChoice::GiveUp},
        {"an image that could not be read",
         [&] {
             return platform.ask_before_replacing("mainmem.112 could not be written",
                                                  "Keep the old file and quit", "Save");
         },
         {"Save", QDialogButtonBox::AcceptRole, FailureChoice::Retry},
         {"Keep the old file and quit", QDialogButtonBox::DestructiveRole, FailureChoice::GiveUp},
         FailureChoice::Dismissed,
         FailureChoice::Retry},
    };
    // What the operator does once the box is up; `pressed` is set to
    // whether the box answered already when a button went down.
    struct Case {
        const char* does;
        std::function<void(FailureBox&, bool& answered_on_press)> act;
        std::function<FailureChoice(const Box&)> expected;
    };
    const auto click = [](QPushButton* (FailureBox::*button)() const) {
        return [button](FailureBox& b, bool& answered_on_press) {
            QPushButton* pushed = (b.*button)();
            QTest::mousePress(pushed, Qt::LeftButton);
            answered_on_press = !b.isVisible();
            QTest::mouseRelease(pushed, Qt::LeftButton);
        };
    };
    const Case cases[] = {
        {"clicks the first button", click(&FailureBox::retry_button),
         [](const Box& b) { return b.retry.answer; }},
        {"clicks the other button", click(&FailureBox::give_up_button),
         [](const Box& b) { return b.give_up.answer; }},
        {"presses Enter", [](FailureBox& b, bool&) { QTest::keyClick(&b, Qt::Key_Return); },
         [](const Box& b) { return b.on_enter; }},
        {"presses Enter on the keypad",
         [](FailureBox& b, bool&) { QTest::keyClick(&b, Qt::Key_Enter, Qt::KeypadModifier); },
         [](const Box& b) { return b.on_enter; }},
        {"presses Tab and Space",
         [](FailureBox&, bool&) {
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
         },
         [](const Box& b) { return b.on_tab_space; }},
        {"presses Escape", [](FailureBox& b, bool&) { QTest::keyClick(&b, Qt::Key_Escape); },
         [](const Box&) { return FailureChoice::Dismissed; }},
        {"closes the box", [](FailureBox& b, bool&) { b.close(); },
         [](const Box&) { return FailureChoice::Dismissed; }},
        {"asks the window system to close it",
         [](FailureBox& b, bool&) {
             QCoreApplication::postEvent(b.windowHandle(), new QCloseEvent);
         },
         [](const Box&) { return FailureChoice::Dismissed; }},
    };
    for (const Box& box_case : boxes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(box_case.is) + ": " + c.does);
            QString shown;
            std::vector<std::pair<QString, QDialogButtonBox::ButtonRole>> buttons;
            bool answered_on_press = false;
            QTimer operator_;
            operator_.setInterval(10);
            QObject::connect(&operator_, &QTimer::timeout, [&] {
                auto* box = qobject_cast<FailureBox*>(QApplication::activeModalWidget());
                if (box == nullptr || !box->isVisible()) return;
                operator_.stop();
                shown = box->message();
                const auto* group = box->findChild<QDialogButtonBox*>();
                for (QPushButton* b : {box->retry_button(), box->give_up_button()})
                    buttons.emplace_back(b->text(), group->buttonRole(b));
                EXPECT_EQ(box->findChildren<QPushButton*>().size(), 2);
                c.act(*box, answered_on_press);
            });
            operator_.start();
            EXPECT_EQ(box_case.ask(), c.expected(box_case));
            EXPECT_FALSE(answered_on_press) << "a button answered as it went down";
            EXPECT_EQ(shown, "mainmem.112 could not be written");
            const decltype(buttons) expected_buttons{
                {box_case.retry.label, box_case.retry.role},
                {box_case.give_up.label, box_case.give_up.role}};
            EXPECT_EQ(buttons, expected_buttons);
        }
    }
}

}  // namespace
}  // namespace h112::test
