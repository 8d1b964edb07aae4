// What the operator types and clicks: fields that report, keys that reach
// a window only while it has the focus, buttons that take the focus.
#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "platform/key_codes.h"
#include "platform/qt/qt_field.h"
#include "qt_fixture.h"

namespace h112::test {
namespace {

// Drives a window holding one field and one button with synthetic Qt events, and compares what the
// window's handler received with an exact list. SetUp leaves the focus on the window and the
// record empty, so whatever a test finds was caused by the test itself. take() empties the record
// as it returns it, so each check covers only what came after the previous one. Where a focus
// change matters, the tests mostly call settle() before looking, to let the pending events run.
constexpr int32_t kField = 44;
constexpr int32_t kButton = 24;

// Counts the paint events of the object it is installed on. Returning false lets each event travel
// on, so the button still paints as usual. It keeps a reference, so the counted int must outlive
// it.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(int& paints) : paints_(paints) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints_;
        return false;
    }

  private:
    int& paints_;
};

class Input : public RecordingPlatform {
  protected:
    WindowId w = kNoWindow;

    // The last two calls belong together: settle() delivers whatever opening the window and moving
    // the focus left pending, and take() throws it away. Without them the first comparison in a
    // test could see leftover events.
    void SetUp() override {
        w = open({"Input", 100, 100, 400, 200});
        platform.add_field(w, {"", kField, 50, 5, 100, 25});
        platform.add_button(w, {"RN/STP", kButton, 50, 60, 50, 35});
        platform.set_focus(w);
        settle();
        take();
    }

    // These three dereference without a check, so they hold only while the window is open and
    // after SetUp has added both controls.
    QtWindow& window() { return *platform.widget(w); }
    QtField& field() { return *window().field(kField); }
    QPushButton& button() { return *window().button(kButton); }

    // Builds n identical reports: controls(kField, 2) is two Control events carrying 44. A Control
    // event names its control but not the cause, so tests tell an edit from a focus change only by
    // when it arrives.
    std::vector<Delivered> controls(int32_t id, size_t n) {
        return std::vector<Delivered>(n, {w, {EventKind::Control, id}});
    }
};

TEST_F(Input, FocusGoesToTheWindowItself) {
    EXPECT_TRUE(window().isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), &window());
}

// Each change made from code reports once and at once, with no pump in between; clearing counts as
// a change too.
TEST_F(Input, FieldReportsEachChangeAndItsTextIsRead) {
    field().setText("tape");
    EXPECT_EQ(take(), controls(kField, 1));
    EXPECT_EQ(platform.field_text(w, kField), "tape");
    field().clear();
    EXPECT_EQ(take(), controls(kField, 1));
    EXPECT_EQ(platform.field_text(w, kField), "");
}

// Four reports in all: one for gaining the focus, one for each of the two typed letters, one for
// losing the focus. The text survives the loss.
TEST_F(Input, FieldReportsGainingAndLosingTheFocus) {
    QTest::mouseClick(&field(), Qt::LeftButton);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), &field());
    EXPECT_EQ(take(), controls(kField, 1));
    QTest::keyClicks(&field(), "ab");
    EXPECT_EQ(take(), controls(kField, 2));
    platform.set_focus(w);
    settle();
    EXPECT_EQ(take(), controls(kField, 1));
    EXPECT_EQ(platform.field_text(w, kField), "ab");
}

// The limit is what fits, not a fixed count. The kept text fits and one more W does not, so typing
// stopped exactly at the edge. The bounds 3 and 40 are loose because the width of a W depends on
// the font.
TEST_F(Input, TypingStopsWhenTheFieldIsFull) {
    field().setFocus();
    settle();
    QTest::keyClicks(&field(), QString(40, 'W'));
    const QString kept = field().text();
    EXPECT_GT(kept.size(), 3);
    EXPECT_LT(kept.size(), 40);
    EXPECT_TRUE(field().fits(kept));
    EXPECT_FALSE(field().fits(kept + 'W'));
    // Tab does not move the focus out of the field.
    QTest::keyClick(&field(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &field());
}

// Each row sends one key click and lists the exact events it must cause: a KeyDown with the key's
// code, then a Char with the typed character.
TEST_F(Input, KeysOnTheFocusedWindowGoDownAndType) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;            // what the window system says the key types
        int32_t virtual_key, typed;  // -1: no character
    };
    // The key code names the key, not the character: "!" comes from '1', and "?" from kKeySlash.
    // The keypad 7 gives 103 where the main one gives '7', yet both type '7'. F1 to F24 run
    // without gaps from 112 to 135. Delete brings a text of its own but must type nothing.
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", 'A', 'a'},
        {Qt::Key_A, Qt::ShiftModifier, "A", 'A', 'A'},
        {Qt::Key_7, Qt::NoModifier, "7", '7', '7'},
        {Qt::Key_Exclam, Qt::ShiftModifier, "!", '1', '!'},
        {Qt::Key_Return, Qt::NoModifier, "\r", kKeyEnter, 13},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", kKeyEnter, 13},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", kKeyBackspace, 8},
        {Qt::Key_Tab, Qt::NoModifier, "\t", kKeyTab, 9},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", kKeyEscape, 27},
        {Qt::Key_Space, Qt::NoModifier, " ", kKeySpace, ' '},
        {Qt::Key_Left, Qt::NoModifier, "", kKeyLeft, -1},
        {Qt::Key_Delete, Qt::NoModifier, "\x7f", kKeyDelete, -1},
        {Qt::Key_Eacute, Qt::NoModifier, "\xe9", 0, 0xE9},
        {Qt::Key_F1, Qt::NoModifier, "", 112, -1},
        {Qt::Key_F12, Qt::NoModifier, "", kKeyF12, -1},
        {Qt::Key_F24, Qt::NoModifier, "", 135, -1},
        {Qt::Key_7, Qt::KeypadModifier, "7", 103, '7'},
        {Qt::Key_Slash, Qt::KeypadModifier, "/", kKeypadDivide, '/'},
        {Qt::Key_Question, Qt::ShiftModifier, "?", kKeySlash, '?'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " text " << c.text);
        // Latin-1 turns the single byte 0xE9 into one character of the same code, which is the
        // value expected in the Char event.
        QTest::sendKeyEvent(QTest::Click, &window(), c.key, QString::fromLatin1(c.text),
                            c.modifiers);
        std::vector<Delivered> expected;
        // For a click with Shift, QTest presses the Shift key itself first, so its KeyDown leads
        // the list. The keypad modifier is only a flag and adds no event.
        if (c.modifiers & Qt::ShiftModifier)
            expected.push_back({w, {EventKind::KeyDown, kKeyShift}});
        // A code of 0 means that no KeyDown is expected: the é row yields a lone Char with 0xE9.
        if (c.virtual_key != 0) expected.push_back({w, {EventKind::KeyDown, c.virtual_key}});
        if (c.typed >= 0) expected.push_back({w, {EventKind::Char, c.typed}});
        EXPECT_EQ(take(), expected);
        // Checked for every row because Tab and Return could otherwise move the focus or press a
        // button.
        EXPECT_EQ(QApplication::focusWidget(), &window());
    }
}

// Both shortcuts give the modifier's KeyDown, the key's KeyDown and then Paste, with no Char for
// the V. The Paste event carries no text; the clipboard is read separately, and its newline comes
// through unchanged.
TEST_F(Input, PasteKeysAskForTheClipboard) {
    QGuiApplication::clipboard()->setText("HELLO\n");
    QTest::keyClick(&window(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(take(), (std::vector<Delivered>{{w, {EventKind::KeyDown, kKeyControl}},
                                              {w, {EventKind::KeyDown, 'V'}},
                                              {w, {EventKind::Paste}}}));
    QTest::keyClick(&window(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(take(), (std::vector<Delivered>{{w, {EventKind::KeyDown, kKeyShift}},
                                              {w, {EventKind::KeyDown, kKeyInsert}},
                                              {w, {EventKind::Paste}}}));
    EXPECT_EQ(platform.clipboard_text(), "HELLO\n");
    // A focused button takes no paste either.
    button().setFocus();
    QTest::keyClick(&button(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(take(), (std::vector<Delivered>{}));
}

TEST_F(Input, ClickedButtonTakesTheFocusAndKeysNoLongerReachTheWindow) {
    QTest::mouseClick(&button(), Qt::LeftButton);
    EXPECT_EQ(take(), controls(kButton, 1));
    EXPECT_EQ(QApplication::focusWidget(), &button());
    // Return must not press the button, and Tab must not move the focus on; either would show here
    // as an event or a changed focus widget.
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Escape}) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        QTest::keyClick(&button(), key);
        EXPECT_EQ(take(), (std::vector<Delivered>{}));
        EXPECT_EQ(QApplication::focusWidget(), &button());
    }
    // The space bar still presses the focused button.
    QTest::keyClick(&button(), Qt::Key_Space);
    EXPECT_EQ(take(), controls(kButton, 1));
}

// The button shows its face only in the next paint pass, so a click is
// handled without waiting for the window system; it still follows the
// pointer as a push button does.
TEST_F(Input, ButtonReportsItsClickBeforeItPaintsAndFollowsThePointer) {
    int paints = 0;
    PaintCounter counter(paints);
    button().installEventFilter(&counter);
    // sendEvent calls the button directly instead of queueing, so no paint pass can slip in
    // between two steps. `held` is the button state after the event, hence none on release.
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, button().mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&button(), &e);
    };
    // The button is 50 wide, so x = 200 lies well outside it.
    const QPoint inside(10, 10), outside(200, 10);

    mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    EXPECT_TRUE(button().isDown());
    // Stays -1 if the handler never runs, which then fails the comparison with `before`.
    int paints_at_handler = -1;
    also = [&](WindowId, const WindowEvent&) { paints_at_handler = paints; };
    // Read after the press, so only painting caused by the release could raise the count before
    // the handler sees it.
    const int before = paints;
    mouse(QEvent::MouseButtonRelease, inside, Qt::NoButton);
    EXPECT_EQ(take(), controls(kButton, 1));
    EXPECT_EQ(paints_at_handler, before);
    EXPECT_FALSE(button().isDown());
    // Runs the paint pass the release left pending; only then may the count rise.
    settle();
    EXPECT_GT(paints, before);  // the face is shown afterwards

    // Dragged off and released outside: no click.
    mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    mouse(QEvent::MouseMove, outside, Qt::LeftButton);
    EXPECT_FALSE(button().isDown());
    mouse(QEvent::MouseButtonRelease, outside, Qt::NoButton);
    EXPECT_EQ(take(), (std::vector<Delivered>{}));
    // Dragged off and back: a click.
    mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    mouse(QEvent::MouseMove, outside, Qt::LeftButton);
    mouse(QEvent::MouseMove, inside, Qt::LeftButton);
    EXPECT_TRUE(button().isDown());
    mouse(QEvent::MouseButtonRelease, inside, Qt::NoButton);
    EXPECT_EQ(take(), controls(kButton, 1));
    // The right button does nothing.
    QTest::mouseClick(&button(), Qt::RightButton);
    EXPECT_EQ(take(), (std::vector<Delivered>{}));
}

// The focus is first put on the button, and asserted there, because SetUp leaves it on the window
// and the test would otherwise prove nothing. The point (300, 150) is clear of both controls. The
// key afterwards shows that the window receives typing again, not merely that it holds the focus.
TEST_F(Input, ClickInTheClientAreaGivesTheWindowTheFocus) {
    button().setFocus();
    settle();
    ASSERT_EQ(QApplication::focusWidget(), &button());
    QTest::mouseClick(&window(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 150));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), &window());
    QTest::keyClick(&window(), Qt::Key_B);
    EXPECT_EQ(take(), (std::vector<Delivered>{{w, {EventKind::KeyDown, 'B'}},
                                              {w, {EventKind::Char, 'b'}}}));
}

}  // namespace
}  // namespace h112::test
