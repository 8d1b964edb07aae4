// The Debugger window on a whole machine: what it shows, its commands from
// their buttons and keys, the margin's breakpoints, the memory view's
// editing, the breakpoints and watchpoints, and its refresh while a run
// goes on; with a program's debug map, its names, source and call stack.
#include <QCheckBox>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/debugger_window.h"
#include "asm/assembler.h"
#include "asm/debug_map.h"
#include "panel/controls.h"
#include "panel/front_panel.h"
#include "panel/menus.h"
#include "panel/panel_geometry.h"
#include "qt_fixture.h"
#include "storage/word_file.h"

namespace h112::test {
namespace {

// A loop that adds the word at 0210 twice into A and stores the sum.
constexpr std::initializer_list<int32_t> kSum = {0060, 02210, 02210, 01211, 01600};
// ISZ 0210; JMP 0200; JMP 0200: endless.
constexpr std::initializer_list<int32_t> kCount = {03210, 01600, 01600};

class DebuggerWindowTest : public QtMachine {
  protected:
    std::unique_ptr<DebuggerWindow> window;

    void SetUp() override {
        QtMachine::SetUp();
        window = std::make_unique<DebuggerWindow>(m);
    }
    void TearDown() override { window.reset(); }

    void load(std::initializer_list<int32_t> words) {
        int32_t a = 0200;
        for (int32_t w : words) m.state.main_memory[static_cast<size_t>(a++)] = w;
        m.state.main_memory[0210] = 3;
        m.state.P = 0200;
    }
    // The window shown and active, so that its keys reach it.
    void open() {
        window->open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    template <class T>
    T& child(const char* name) {
        T* w = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return *w;
    }
    // What the window shows of a register: a field's or a label's text, a
    // box's 1 or 0.
    QString shown(const char* name) {
        QWidget& w = child<QWidget>(name);
        if (auto* field = qobject_cast<QLineEdit*>(&w)) return field->text();
        if (auto* box = qobject_cast<QCheckBox*>(&w)) return box->isChecked() ? "1" : "0";
        return child<QLabel>(name).text();
    }
    std::string status() { return window->status().toStdString(); }
    void click(const char* button) {
        QTest::mouseClick(&child<QPushButton>(button), Qt::LeftButton);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(window.get(), k, mods);
    }

    QTableView& code() { return child<QTableView>("code"); }
    QTableView& memory() { return child<QTableView>("memory"); }
    QVariant cell(QTableView& view, int32_t row, int column, int role = Qt::DisplayRole) {
        return view.model()->index(row, column).data(role);
    }
    bool highlighted(int32_t address) {
        return cell(code(), address, 1, Qt::BackgroundRole).isValid();
    }
    bool marked(int32_t address) { return cell(code(), address, 0, Qt::DecorationRole).isValid(); }
    // A click in the code view at the column of a line, as the mouse gives it.
    void click_line(int32_t address, int column) {
        QTableView& view = code();
        const QModelIndex at = view.model()->index(address, column);
        view.scrollTo(at);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(at).center());
    }

    // The panel's lamp of the bit 01, which P = 0201 and 0203 light.
    bool lowest_bit_lamp() {
        const QRect box(kBitButtons.back().lamp_x, kLampRowY,
                        platform.metrics().horizontalAdvance(QStringLiteral("###")),
                        platform.metrics().height());
        return has_ink(panel().picture(), box);
    }
    void panel_press(int32_t id) { handle_panel_event(m.panel, {EventKind::Control, id}); }

    // Calls `act` every few milliseconds while the test goes on (inside a
    // run, from its pumps), until it returns true. A run that nothing ends
    // is stopped after 20 s, and the test fails.
    void meanwhile(std::function<bool()> act) {
        auto* timer = new QTimer(window.get());
        QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
            if (act()) timer->deleteLater();
        });
        timer->start(5);
        QTimer::singleShot(20000, window.get(), [this] {
            if (m.state.running == 1) ADD_FAILURE() << "the run was never stopped";
            m.state.running = 0;
        });
    }
};

TEST_F(DebuggerWindowTest, OpensShowingTheRegistersAndThePLine) {
    load(kSum);
    m.state.A = -5;
    m.state.W = 07777;
    m.state.carry = 1;
    m.state.P = 010203;
    m.state.main_memory[010203] = 01600;
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Debugger"));
    EXPECT_EQ(shown("A"), QStringLiteral("-0005"));
    EXPECT_EQ(shown("P"), QStringLiteral("10203"));
    EXPECT_EQ(shown("W"), QStringLiteral("7777"));
    EXPECT_EQ(shown("carry"), QStringLiteral("1"));
    EXPECT_EQ(shown("upper_bank"), QStringLiteral("0"));
    EXPECT_EQ(shown("running"), QStringLiteral("0"));
    // The line at P is highlighted and in view, by name.
    EXPECT_TRUE(highlighted(010203));
    EXPECT_FALSE(highlighted(0203));
    const int row_at_top = code().rowAt(0);
    EXPECT_LE(row_at_top, 010203);
    EXPECT_GT(code().rowAt(code().viewport()->height() - 1), 010203);
    EXPECT_EQ(cell(code(), 010203, 4).toString(), QStringLiteral("JMP 010200"));
    EXPECT_EQ(cell(code(), 0201, 4).toString(), QStringLiteral("ADD 0210"));
}

TEST_F(DebuggerWindowTest, StepsAndStepsBackFromTheKeysAndTheButtons) {
    load(kSum);
    open();
    // The history is on from the start; with it off, nothing is recorded.
    QSpinBox& memory = child<QSpinBox>("history_memory");
    EXPECT_EQ(memory.value(), 256);
    memory.setValue(0);
    EXPECT_FALSE(m.debugger.history_on());
    key(Qt::Key_F10);
    EXPECT_EQ(m.state.P, 0201);
    EXPECT_TRUE(lowest_bit_lamp());  // the panel's lamps follow
    EXPECT_EQ(status(), "Stepped to 00201");
    key(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(m.state.P, 0201);
    EXPECT_EQ(status(), "Nothing recorded to step back to: the history is off");

    memory.setValue(100);
    EXPECT_EQ(m.debugger.history_memory(), size_t{100} << 20);
    key(Qt::Key_F10);
    click("step_into");
    EXPECT_EQ(m.state.P, 0203);
    EXPECT_EQ(m.state.A, 6);
    EXPECT_EQ(shown("A"), QStringLiteral("0006"));
    EXPECT_TRUE(highlighted(0203));
    EXPECT_FALSE(highlighted(0201));
    // The history lists both, the newest last, by name.
    QTableView& history = child<QTableView>("history");
    ASSERT_EQ(history.model()->rowCount(), 2);
    EXPECT_EQ(cell(history, 1, 0).toString(), QStringLiteral("00202"));
    EXPECT_EQ(cell(history, 1, 2).toString(), QStringLiteral("ADD 0210"));
    EXPECT_EQ(cell(history, 1, 3).toString(), QStringLiteral("0006"));

    key(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(m.state.P, 0202);
    EXPECT_EQ(m.state.A, 3);
    click("step_back");
    EXPECT_EQ(m.state.P, 0201);
    EXPECT_TRUE(lowest_bit_lamp());
    EXPECT_TRUE(highlighted(0201));
    EXPECT_EQ(history.model()->rowCount(), 0);
    key(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(m.state.P, 0201);
    EXPECT_EQ(status(), "Nothing recorded to step back to");
}

TEST_F(DebuggerWindowTest, MarginClicksToggleBreakpointsThatRunsStopAt) {
    load(kSum);
    open();
    click_line(0203, 0);
    EXPECT_TRUE(m.debugger.has_breakpoint(0203));
    EXPECT_TRUE(marked(0203));
    click_line(0204, 2);  // the word, not the margin: the line is chosen
    EXPECT_FALSE(m.debugger.has_breakpoint(0204));
    EXPECT_EQ(code().currentIndex().row(), 0204);

    key(Qt::Key_F5);
    EXPECT_EQ(m.state.P, 0203);
    EXPECT_EQ(m.state.running, 0);
    EXPECT_TRUE(highlighted(0203));
    EXPECT_EQ(status(), "Stopped at the breakpoint at 00203");
    EXPECT_EQ(m.state.main_memory[0211], 0);  // stopped before the STA

    // From a panel run too.
    m.state.P = 0200;
    panel_press(kRunStop);
    panel_press(kStart);
    EXPECT_EQ(m.state.P, 0203);

    click_line(0203, 0);
    EXPECT_FALSE(m.debugger.has_breakpoint(0203));
    EXPECT_FALSE(marked(0203));
}

TEST_F(DebuggerWindowTest, RunToCursorStopsAtTheChosenLineAndLeavesNoBreakpoint) {
    load(kSum);
    open();
    click("run_to_cursor");
    EXPECT_EQ(status(), "Choose a line of the code to run to first");
    EXPECT_EQ(m.state.P, 0200);

    click_line(0202, 4);
    click("run_to_cursor");
    EXPECT_EQ(m.state.P, 0202);
    EXPECT_EQ(m.state.A, 3);
    EXPECT_TRUE(m.debugger.breakpoints().empty());
    // A breakpoint of its own there stays.
    m.state.P = 0200;
    click_line(0202, 0);
    click_line(0202, 4);
    click("run_to_cursor");
    EXPECT_EQ(m.state.P, 0202);
    EXPECT_TRUE(m.debugger.has_breakpoint(0202));
}

TEST_F(DebuggerWindowTest, ReverseContinueGoesBackToTheBreakpointOrTheOldest) {
    load(kSum);
    open();
    key(Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(status(), "Nothing recorded to step back to");
    child<QSpinBox>("history_memory").setValue(0);
    key(Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(status(), "Nothing recorded to step back to: the history is off");

    child<QSpinBox>("history_memory").setValue(16);
    click_line(0202, 0);
    key(Qt::Key_F5);  // to 0202
    key(Qt::Key_F5);  // around the loop to 0202 again
    ASSERT_EQ(m.state.P, 0202);
    EXPECT_EQ(m.state.main_memory[0211], 6);
    key(Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(m.state.P, 0202);
    EXPECT_EQ(m.state.main_memory[0211], 0);  // the STA undone
    EXPECT_EQ(status(), "Stopped at the breakpoint at 00202");
    click("reverse_continue");
    EXPECT_EQ(m.state.P, 0200);
    EXPECT_EQ(status(), "Back at the oldest recorded instruction, at 00200");
}

// The window reads the machine while a run from the panel goes on: it
// shows running = 1. Meanwhile the other commands
// and the memory's editing are refused; Stop ends the run as RN/STP does.
TEST_F(DebuggerWindowTest, StopEndsAPanelRunThatTheWindowFollows) {
    load(kCount);
    m.state.main_memory[0210] = 0;
    open();
    const QModelIndex counter = memory().model()->index(0210, 1);
    bool disabled = false, refused = false, editable = true;
    meanwhile([&] {
        if (shown("running") != QStringLiteral("1")) return false;
        disabled = !child<QPushButton>("step_into").isEnabled();
        window->step();  // as its key does
        refused = window->status().contains(QLatin1String("busy"));
        editable = (counter.flags() & Qt::ItemIsEditable) != 0;
        click("stop");
        return true;
    });
    panel_press(kRunStop);
    panel_press(kStart);  // returns when the run has ended
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(editable);
    EXPECT_EQ(m.state.running, 0);
    EXPECT_EQ(m.state.panel_mode, kNoMode);
    EXPECT_TRUE(m.state.P >= 0200 && m.state.P <= 0202) << m.state.P;
    // The machine at rest again: the window shows where it stopped.
    window->refresh();
    EXPECT_TRUE(highlighted(m.state.P));
    EXPECT_EQ(shown("running"), QStringLiteral("0"));
}

TEST_F(DebuggerWindowTest, StopEndsAContinue) {
    load(kCount);
    open();
    bool disabled = false;
    meanwhile([&] {
        if (shown("running") != QStringLiteral("1")) return false;
        disabled = !child<QPushButton>("continue").isEnabled();
        click("stop");
        return true;
    });
    click("continue");
    EXPECT_TRUE(disabled);
    EXPECT_EQ(m.state.running, 0);
    EXPECT_EQ(status().rfind("Stopped at 0020", 0), 0u) << status();
    EXPECT_TRUE(child<QPushButton>("continue").isEnabled());
    click("stop");
    EXPECT_EQ(status(), "The machine is not running");
}

TEST_F(DebuggerWindowTest, MemoryIsEditedInPlaceOnlyWhileStopped) {
    load(kSum);
    open();
    QAbstractItemModel& words = *memory().model();
    const QModelIndex at = words.index(0300, 1);
    ASSERT_TRUE(at.flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(words.setData(at, QStringLiteral("1600")));
    EXPECT_EQ(m.state.main_memory[0300], 01600);
    EXPECT_EQ(words.index(0300, 2).data().toString(), QStringLiteral("JMP 0200"));
    EXPECT_EQ(cell(code(), 0300, 4).toString(), QStringLiteral("JMP 0200"));

    for (const char* bad : {"8", "10000", "", "12a"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(words.setData(at, QString::fromLatin1(bad)));
        EXPECT_EQ(m.state.main_memory[0300], 01600);
        EXPECT_NE(window->status().indexOf(QLatin1String("Not a word")), -1);
    }

    m.state.running = 1;  // RN/STP pressed
    EXPECT_FALSE(at.flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(words.setData(at, QStringLiteral("7")));
    EXPECT_EQ(m.state.main_memory[0300], 01600);
}

TEST_F(DebuggerWindowTest, MemoryScrollsToAnyAddressTyped) {
    open();
    QLineEdit& go_to = child<QLineEdit>("go_to");
    for (int32_t address : {017777, 0, 010000}) {
        go_to.setText(QString::number(address, 8));
        QTest::keyClick(&go_to, Qt::Key_Return);
        EXPECT_EQ(memory().currentIndex().row(), address);
        const int top = memory().rowAt(0);
        EXPECT_LE(top, address);
        EXPECT_GE(memory().rowAt(memory().viewport()->height() - 1), std::min(address, top + 1));
    }
    go_to.setText(QStringLiteral("20000"));
    QTest::keyClick(&go_to, Qt::Key_Return);
    EXPECT_EQ(memory().currentIndex().row(), 010000);
    EXPECT_NE(window->status().indexOf(QLatin1String("Not an address")), -1);
}

TEST_F(DebuggerWindowTest, WatchpointsAreAddedStopARunAndAreRemoved) {
    load(kSum);
    open();
    QLineEdit& address = child<QLineEdit>("watch_address");
    QTableView& list = child<QTableView>("points");
    for (const char* bad : {"20000", "211 if A ==", "211 hits 0"}) {
        SCOPED_TRACE(bad);
        address.setText(QLatin1String(bad));
        click("add_watchpoint");
        EXPECT_TRUE(m.debugger.watchpoints().empty());
        EXPECT_EQ(status().rfind("Not a point: ", 0), 0u) << status();
    }

    address.setText(QStringLiteral("211"));
    QTest::keyClick(&address, Qt::Key_Return);
    ASSERT_EQ(m.debugger.watchpoints().size(), 1u);
    EXPECT_EQ(m.debugger.watchpoints()[0].address, 0211);
    ASSERT_EQ(list.model()->rowCount(), 1);
    EXPECT_EQ(cell(list, 0, 1).toString(), QStringLiteral("write"));
    EXPECT_EQ(cell(list, 0, 2).toString(), QStringLiteral("00211"));

    click("continue");
    EXPECT_EQ(m.state.P, 0204);  // after the STA that wrote it
    EXPECT_EQ(m.state.main_memory[0211], 6);
    EXPECT_EQ(status(), "A watchpoint stopped the run at 00204");
    EXPECT_EQ(cell(list, 0, 4).toString(), QStringLiteral("1"));  // its hits

    click("remove_point");
    EXPECT_EQ(m.debugger.watchpoints().size(), 1u);  // none chosen
    list.selectRow(0);
    click("remove_point");
    EXPECT_TRUE(m.debugger.watchpoints().empty());
    EXPECT_EQ(list.model()->rowCount(), 0);
}

// The list holds the breakpoints of the margin beside those added from the
// field, ranges watched, and is edited in place: on, condition, hits so
// far, the hit a point stops from.
TEST_F(DebuggerWindowTest, ThePointsAreListedAndEditedInPlace) {
    load(kSum);
    open();
    QTableView& list = child<QTableView>("points");
    QAbstractItemModel& points = *list.model();
    QLineEdit& field = child<QLineEdit>("watch_address");
    key(Qt::Key_W, Qt::AltModifier);
    ASSERT_TRUE(field.hasFocus());
    QTest::keyClicks(&field, QStringLiteral("202 if A == 1"));
    QTest::keyClick(&field, Qt::Key_Return, Qt::ControlModifier);  // a breakpoint
    ASSERT_EQ(m.debugger.breakpoints().size(), 1u);
    EXPECT_EQ(m.debugger.breakpoints()[0].condition->text(), "A == 1");
    EXPECT_TRUE(m.debugger.watchpoints().empty());
    EXPECT_TRUE(marked(0202));
    click_line(0202, 0);  // cleared from the margin: gone from the list too
    EXPECT_EQ(points.rowCount(), 0);
    click_line(0203, 0);  // the STA, where A is 6
    field.setText(QStringLiteral("210..211 hits 2"));
    child<QCheckBox>("watch_reads").setChecked(true);
    click("add_watchpoint");
    ASSERT_EQ(points.rowCount(), 2);
    EXPECT_EQ(cell(list, 0, 1).toString(), QStringLiteral("break"));
    EXPECT_EQ(cell(list, 0, 2).toString(), QStringLiteral("00203"));
    EXPECT_EQ(cell(list, 1, 1).toString(), QStringLiteral("read, write"));
    EXPECT_EQ(cell(list, 1, 2).toString(), QStringLiteral("00210 .. 00211"));
    EXPECT_EQ(cell(list, 1, 5).toString(), QStringLiteral("2"));
    const auto at = [&points](int row, int column) { return points.index(row, column); };

    // A condition that never holds: the breakpoint passes, the range stops
    // the run at its second hit (the first ADD read 0210, then the second).
    EXPECT_TRUE(points.setData(at(0, 3), QStringLiteral("A == 7")));
    EXPECT_EQ(m.debugger.breakpoints()[0].condition->text(), "A == 7");
    click("continue");
    EXPECT_EQ(m.state.P, 0203);
    EXPECT_EQ(status(), "A watchpoint stopped the run at 00203");
    EXPECT_EQ(cell(list, 0, 4).toString(), QStringLiteral("0"));
    EXPECT_EQ(cell(list, 1, 4).toString(), QStringLiteral("2"));

    // The range off, the breakpoint from its second hit on, when A is 6.
    EXPECT_TRUE(points.setData(at(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(m.debugger.watchpoints()[0].enabled);
    EXPECT_TRUE(points.setData(at(0, 3), QStringLiteral("a == 6")));
    EXPECT_TRUE(points.setData(at(0, 5), QStringLiteral("2")));
    m.state.P = 0200;
    click("continue");
    EXPECT_EQ(m.state.P, 0203);
    EXPECT_EQ(m.state.main_memory[0211], 6);  // passed once, the STA done
    EXPECT_EQ(cell(list, 0, 4).toString(), QStringLiteral("2"));
    EXPECT_TRUE(points.setData(at(0, 4), QStringLiteral("0")));
    EXPECT_EQ(m.debugger.breakpoints()[0].hits, 0);

    // Switched off, the margin marks it apart from one that is on.
    const auto mark = [this] {
        return cell(code(), 0203, 0, Qt::DecorationRole).value<QIcon>().cacheKey();
    };
    const qint64 on = mark();
    EXPECT_TRUE(points.setData(at(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    window->refresh();
    EXPECT_TRUE(marked(0203));
    EXPECT_NE(mark(), on);
    EXPECT_TRUE(points.setData(at(0, 0), Qt::Checked, Qt::CheckStateRole));
    window->refresh();
    EXPECT_EQ(mark(), on);

    for (const auto& [column, bad] :
         {std::pair{3, "A =="}, {3, "NOSUCH == 1"}, {4, "-1"}, {4, "x"}, {5, "0"}}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(points.setData(at(0, column), QLatin1String(bad)));
        const Breakpoint b = m.debugger.breakpoints()[0];
        EXPECT_EQ(b.condition->text(), "a == 6");
        EXPECT_EQ(b.hits, 0);
        EXPECT_EQ(b.hit_target, 2);
    }

    key(Qt::Key_B, Qt::AltModifier);  // the list's page
    list.selectRow(0);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_TRUE(m.debugger.breakpoints().empty());
    EXPECT_FALSE(marked(0203));
    ASSERT_EQ(points.rowCount(), 1);
}

TEST_F(DebuggerWindowTest, ClosingOnlyHidesTheWindow) {
    m.event_loop_active = 1;
    open();
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(m.event_loop_active, 1);  // nothing asked the loop to end
    EXPECT_TRUE(platform.is_open(m.panel.windows.panel));
    m.state.P = 0300;
    window->open();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(shown("P"), QStringLiteral("00300"));
}

// The count moves while a run goes on, with the history off too: from the
// window's Continue and from the panel alike.
TEST_F(DebuggerWindowTest, TheCountMovesDuringARunWithTheHistoryOff) {
    for (const bool from_panel : {false, true}) {
        SCOPED_TRACE(from_panel ? "a panel run" : "Continue");
        load(kCount);
        open();
        child<QSpinBox>("history_memory").setValue(0);
        std::vector<QString> counts;
        int looks = 0;
        meanwhile([&] {
            if (shown("running") != QStringLiteral("1")) return false;
            const QString count = shown("instructions");
            if (counts.empty() || counts.back() != count) counts.push_back(count);
            if (counts.size() < 3 && ++looks < 400) return false;
            click("stop");
            return true;
        });
        if (from_panel) {
            panel_press(kRunStop);
            panel_press(kStart);
        } else {
            click("continue");
        }
        EXPECT_GE(counts.size(), 3u) << "the count stood at " << counts.back().toStdString();
    }
}

// The status line speaks of the last command only until something else
// moves the machine; a new start clears it.
TEST_F(DebuggerWindowTest, TheStatusLineKeepsNoStaleText) {
    load(kCount);
    open();
    key(Qt::Key_F10);
    key(Qt::Key_F10);
    key(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(status(), "Stepped back to 00201");
    std::string during;
    meanwhile([&] {
        if (shown("running") != QStringLiteral("1")) return false;
        window->refresh();  // as its timer does
        during = status();
        click("stop");
        EXPECT_EQ(status(), "Stopping");
        return true;
    });
    panel_press(kRunStop);
    panel_press(kStart);
    EXPECT_EQ(during, "Running");
    window->refresh();
    EXPECT_EQ(status().rfind("Stopped at 0020", 0), 0u) << status();

    handle_menu_event(m.panel, {EventKind::MenuPick, kMenuSmall});
    EXPECT_EQ(status(), "");
}

// Typing more than the history may take is refused, and said; the limit
// stands beside the field.
TEST_F(DebuggerWindowTest, TheHistoryFieldRefusesTooMuchVisibly) {
    open();
    QSpinBox& box = child<QSpinBox>("history_memory");
    box.setFocus();
    box.selectAll();
    QTest::keyClicks(&box, "100000000");
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.value(), 256);
    EXPECT_EQ(m.debugger.history_memory(), size_t{256} << 20);
    EXPECT_EQ(status(),
              "The history can keep at most 65,536 MB: 100000000 refused; it keeps 256 MB");
    bool limit_shown = false;
    for (const QLabel* label : window->findChildren<QLabel*>())
        limit_shown = limit_shown || label->text().contains(QLatin1String("at most 65,536"));
    EXPECT_TRUE(limit_shown);

    box.selectAll();
    QTest::keyClicks(&box, "65536");
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(m.debugger.history_memory(), size_t{65536} << 20);
}

// A word that is no instruction reads the same in every column of its row.
TEST_F(DebuggerWindowTest, AWordShowsInOneFormAcrossItsRow) {
    const struct {
        int32_t word;
        const char* text;
    } kCases[] = {{-5, "-0005"}, {4096, "010000"}, {1, "0001"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        m.state.main_memory[0300] = c.word;
        window->refresh();
        for (int column : {1, 2}) EXPECT_EQ(cell(memory(), 0300, column).toString(), c.text);
        for (int column : {2, 4}) EXPECT_EQ(cell(code(), 0300, column).toString(), c.text);
    }
}

// The registers are edited in place while the machine is stopped; the
// debugger takes an edit after a step back as a change of the past.
TEST_F(DebuggerWindowTest, RegistersAreEditedInPlace) {
    load(kSum);
    open();
    const auto type = [this](const char* field, const char* text) {
        QLineEdit& f = child<QLineEdit>(field);
        f.setFocus();
        f.selectAll();
        QTest::keyClicks(&f, QString::fromLatin1(text));
        QTest::keyClick(&f, Qt::Key_Return);
    };
    key(Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(child<QLineEdit>("A").hasFocus());
    type("A", "-5");
    EXPECT_EQ(m.state.A, -5);
    EXPECT_EQ(shown("A"), QStringLiteral("-0005"));
    EXPECT_EQ(status(), "A is -0005");
    type("W", "7777");
    EXPECT_EQ(m.state.W, 07777);
    type("P", "10203");
    EXPECT_EQ(m.state.P, 010203);
    EXPECT_TRUE(highlighted(010203));
    child<QCheckBox>("carry").click();
    EXPECT_EQ(m.state.carry, 1);
    child<QCheckBox>("upper_bank").click();
    EXPECT_EQ(m.state.upper_bank, 1);

    for (const auto& [field, bad] :
         {std::pair{"A", "10000"}, {"A", "8"}, {"P", "20000"}, {"W", "-1"}, {"W", ""}}) {
        SCOPED_TRACE(std::string(field) + " " + bad);
        type(field, bad);
        EXPECT_EQ(m.state.A, -5);
        EXPECT_EQ(m.state.P, 010203);
        EXPECT_EQ(m.state.W, 07777);
        EXPECT_NE(window->status().indexOf(QLatin1String("in octal, not")), -1) << status();
    }
    EXPECT_EQ(shown("P"), QStringLiteral("10203"));  // the field shows P again

    // Three steps, one back: A is 3 before the second ADD. With A edited
    // there, the step adds to the new A instead of replaying the old run.
    m.state.P = 0200;
    m.state.upper_bank = 0;
    for (int i = 0; i < 3; ++i) key(Qt::Key_F10);
    key(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(m.state.A, 3);
    type("A", "100");
    key(Qt::Key_F10);
    EXPECT_EQ(m.state.A, 0103);
}

// F9, Ctrl+G and Ctrl+F10 work the code view from the keyboard.
TEST_F(DebuggerWindowTest, TheCodeViewIsWorkedFromTheKeyboard) {
    load(kSum);
    open();
    key(Qt::Key_F9);
    EXPECT_EQ(status(), "Choose a line of the code first");
    const auto go_to = [this](const char* typed) {
        key(Qt::Key_G, Qt::ControlModifier);
        QLineEdit& field = child<QLineEdit>("code_go_to");
        EXPECT_TRUE(field.hasFocus());
        QTest::keyClicks(&field, QString::fromLatin1(typed));
        QTest::keyClick(&field, Qt::Key_Return);
    };
    go_to("203");
    EXPECT_EQ(code().currentIndex().row(), 0203);
    EXPECT_TRUE(code().hasFocus());
    key(Qt::Key_F9);
    EXPECT_TRUE(m.debugger.has_breakpoint(0203));
    EXPECT_TRUE(marked(0203));
    go_to("202");
    key(Qt::Key_F10, Qt::ControlModifier);  // Run to cursor
    EXPECT_EQ(m.state.P, 0202);
    EXPECT_EQ(m.state.A, 3);
    go_to("203");
    key(Qt::Key_F9);
    EXPECT_FALSE(m.debugger.has_breakpoint(0203));

    go_to("20000");
    EXPECT_EQ(code().currentIndex().row(), 0203);
    EXPECT_NE(window->status().indexOf(QLatin1String("Not an address")), -1);
}

// --- The program's names -------------------------------------------------------------

// A program with a subroutine on a page of its own, called through a
// literal, assembled with its map into a scratch folder: prog.asm,
// prog.map and the tape prog.112.
constexpr const char* kProgram = R"(; adds six to A, twice
        *0200
START:  CLA
        JMS I =TWICE    ; on page 0400
        STA SUM
        HLT
SUM:    0
        *0400
TWICE:  0
        ADD =3
.AGAIN: ADD =3
        JMP I TWICE
)";

class DebuggerNamesTest : public DebuggerWindowTest {
  protected:
    QTemporaryDir dir;
    Assembly assembly;

    void SetUp() override {
        DebuggerWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        AssembleOptions options;
        options.source_name = "prog.asm";
        assembly = assemble(kProgram, options);
        ASSERT_FALSE(assembly.has_errors());
        put("prog.asm", kProgram);
        put("prog.map", map_json(assembly.map));
        std::string error;
        const auto tape = tape_image(assembly, error);
        ASSERT_TRUE(tape) << error;
        put("prog.112", written_words(*tape));
        m.state.main_memory = assembly.image;
        m.state.P = 0200;
    }
    std::string path(const char* name) { return dir.filePath(QLatin1String(name)).toStdString(); }
    void put(const char* name, const std::string& text) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    QString instruction(int32_t address) { return cell(code(), address, 4).toString(); }
    QString label(int32_t address) { return cell(code(), address, 3).toString(); }
    // The line the source pane marks (from 1), or 0.
    int marked_line() {
        const auto& marks = child<QPlainTextEdit>("source").extraSelections();
        return marks.isEmpty() ? 0 : marks.front().cursor.blockNumber() + 1;
    }
};

TEST_F(DebuggerNamesTest, TheCodeShowsLabelsOperandsByNameAndTheSourceLineAtP) {
    open();
    EXPECT_TRUE(code().isColumnHidden(3));
    EXPECT_EQ(instruction(0201), QStringLiteral("JMS I 0377"));
    ASSERT_TRUE(window->load_map(dir.filePath(QStringLiteral("prog.map"))));
    EXPECT_FALSE(code().isColumnHidden(3));
    EXPECT_EQ(label(0200), QStringLiteral("START"));
    EXPECT_EQ(label(0201), QString());
    EXPECT_EQ(label(0402), QStringLiteral("TWICE.AGAIN"));
    EXPECT_EQ(instruction(0201), QStringLiteral("JMS I (TWICE)"));
    EXPECT_EQ(instruction(0202), QStringLiteral("STA SUM"));
    EXPECT_EQ(instruction(0401), QStringLiteral("ADD (0003)"));
    EXPECT_EQ(instruction(0403), QStringLiteral("JMP I TWICE"));
    EXPECT_EQ(cell(memory(), 0202, 2).toString(), QStringLiteral("STA SUM"));

    QPlainTextEdit& source = child<QPlainTextEdit>("source");
    EXPECT_TRUE(source.isVisible());
    EXPECT_TRUE(source.toPlainText().startsWith(QLatin1String("; adds six")));
    EXPECT_EQ(marked_line(), 3);  // START: CLA
    key(Qt::Key_F11);
    key(Qt::Key_F11);  // into TWICE
    ASSERT_EQ(m.state.P, 0401);
    EXPECT_EQ(marked_line(), 10);  // ADD =3
    window->refresh();

    // Without its source file the pane shows nothing.
    QFile::remove(dir.filePath(QStringLiteral("prog.asm")));
    ASSERT_TRUE(window->load_map(dir.filePath(QStringLiteral("prog.map"))));
    EXPECT_FALSE(source.isVisible());
    EXPECT_EQ(label(0400), QStringLiteral("TWICE"));
}

TEST_F(DebuggerNamesTest, AMapThatCannotBeReadChangesNothing) {
    open();
    ASSERT_TRUE(window->load_map(dir.filePath(QStringLiteral("prog.map"))));
    put("bad.map", "{\"format\": \"h112-map\", \"version\": 1, \"files\": 3}");
    for (const char* bad : {"missing.map", "bad.map"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(window->load_map(dir.filePath(QLatin1String(bad))));
        EXPECT_EQ(status().rfind("No map read: " + path(bad) + ": ", 0), 0u) << status();
        EXPECT_EQ(label(0200), QStringLiteral("START"));
        EXPECT_EQ(instruction(0202), QStringLiteral("STA SUM"));
    }
}

// The fields that take an address take a label and arithmetic too.
TEST_F(DebuggerNamesTest, AddressesAreTypedByLabel) {
    open();
    ASSERT_TRUE(window->load_map(dir.filePath(QStringLiteral("prog.map"))));
    key(Qt::Key_G, Qt::ControlModifier);
    QLineEdit& code_at = child<QLineEdit>("code_go_to");
    QTest::keyClicks(&code_at, QStringLiteral("twice+3"));
    QTest::keyClick(&code_at, Qt::Key_Return);
    EXPECT_EQ(code().currentIndex().row(), 0403);
    QLineEdit& go_to = child<QLineEdit>("go_to");
    go_to.setText(QStringLiteral("SUM"));
    QTest::keyClick(&go_to, Qt::Key_Return);
    EXPECT_EQ(memory().currentIndex().row(), 0204);
    QLineEdit& watch = child<QLineEdit>("watch_address");
    watch.setText(QStringLiteral("NOSUCH"));
    QTest::keyClick(&watch, Qt::Key_Return);
    EXPECT_TRUE(m.debugger.watchpoints().empty());
    EXPECT_NE(status().find("NOSUCH"), std::string::npos) << status();
}

// A LOAD from the panel of a tape with its map beside it brings the names,
// as the program wires the machine to the window.
TEST_F(DebuggerNamesTest, ALoadReadsTheMapBesideTheTape) {
    m.tape_load_seen = [this](const std::string& tape) { window->tape_loaded(tape); };
    m.state.main_memory = {};
    open();
    m.devices.cassette.cassette_name = path("prog");
    panel_press(kLoad);
    panel_press(kStart);
    m.tape_load_seen = nullptr;
    EXPECT_EQ(m.state.main_memory[0201], assembly.image[0201]);
    EXPECT_EQ(label(0200), QStringLiteral("START"));
    EXPECT_EQ(instruction(0201), QStringLiteral("JMS I (TWICE)"));
}

// Step over runs a JMS to its return, Step into goes in, Step out comes
// back; the call stack shows the subroutine by name.
TEST_F(DebuggerNamesTest, StepsOverIntoAndOutOfASubroutine) {
    open();
    ASSERT_TRUE(window->load_map(dir.filePath(QStringLiteral("prog.map"))));
    QTableView& stack = child<QTableView>("call_stack");
    key(Qt::Key_F10);  // CLA: one step
    ASSERT_EQ(m.state.P, 0201);
    key(Qt::Key_F10);  // JMS I (TWICE), over
    EXPECT_EQ(m.state.P, 0202);
    EXPECT_EQ(m.state.A, 6);
    EXPECT_EQ(status(), "Stepped to 00202");
    EXPECT_EQ(stack.model()->rowCount(), 0);

    m.state.P = 0201;
    m.state.A = 0;
    key(Qt::Key_F11);  // into
    EXPECT_EQ(m.state.P, 0401);
    ASSERT_EQ(stack.model()->rowCount(), 1);
    EXPECT_EQ(cell(stack, 0, 0).toString(), QStringLiteral("TWICE (00400)"));
    EXPECT_EQ(cell(stack, 0, 1).toString(), QStringLiteral("START+2 (00202)"));
    EXPECT_EQ(cell(stack, 0, 2).toString(), QStringLiteral("START+1 (00201)"));
    key(Qt::Key_S, Qt::AltModifier);  // the call stack's page
    stack.setFocus();
    stack.setCurrentIndex(stack.model()->index(0, 0));
    QTest::keyClick(&stack, Qt::Key_Return);  // as a double click
    EXPECT_EQ(code().currentIndex().row(), 0201);

    key(Qt::Key_F11, Qt::ShiftModifier);  // out
    EXPECT_EQ(m.state.P, 0202);
    EXPECT_EQ(m.state.A, 6);
    EXPECT_EQ(status(), "Stepped to 00202");
    EXPECT_EQ(stack.model()->rowCount(), 0);
    key(Qt::Key_F11, Qt::ShiftModifier);
    EXPECT_EQ(m.state.P, 0202);
    EXPECT_EQ(status(), "Not in a subroutine: nothing to step out of");
}

}  // namespace
}  // namespace h112::test
