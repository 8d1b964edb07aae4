// The Debugger window: the machine seen and driven through the debugging
// core. It shows the instructions around P by name (the current one
// highlighted, breakpoints marked in the margin), the registers and the
// count of instructions, all of memory (edited in place while the machine
// is stopped), the recorded history and the watchpoints; its commands step,
// run and step back through the core.
//
// It reads the machine, never the run loop: while a program runs, from the
// panel or from here, a timer reads the state again at most 30 times a
// second, so the window costs the run nothing per instruction. Closing the
// window only hides it; the breakpoints, watchpoints and history stay in
// the machine's Debugger.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "cpu/machine_state.h"
#include "debug/debugger.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;

namespace h112 {

class Machine;
class CodeModel;
class MemoryModel;
class HistoryModel;

class DebuggerWindow final : public QWidget {
  public:
    explicit DebuggerWindow(Machine& m);
    ~DebuggerWindow() override;
    DebuggerWindow(const DebuggerWindow&) = delete;
    DebuggerWindow& operator=(const DebuggerWindow&) = delete;

    // Shows the window read afresh, or brings it to the front; with
    // `take_keyboard` false it leaves the keyboard where it is.
    void open(bool take_keyboard = true);

    // The commands, as the buttons and keys give them. Each is refused,
    // with a word in the status line, while the machine is busy (a run or
    // a single step in progress); Stop is not: it ends a run, as RN/STP.
    void step();              // F10
    void step_back();         // Shift+F10
    void continue_run();      // F5
    void reverse_continue();  // Shift+F5
    void run_to_cursor();     // to the line chosen in the code view
    void stop();

    // Reads the machine again and shows what changed.
    void refresh();

    QString status() const;

  protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    bool busy() const;
    bool refuse_while_busy();
    // Runs the core's run, marked as a command in progress; `to` is a
    // breakpoint set for this run only (Run to cursor), or -1.
    void run(int32_t to);
    void after_command();
    void report_stop(DebugStop stop);
    void say(const QString& text);
    void say_nothing_recorded();

    void toggle_breakpoint(int32_t address);
    void add_watchpoint();
    void remove_watchpoint();
    void go_to_address();
    void follow_p();
    void refresh_registers();
    void refresh_watchpoints();
    void pace_timer();

    Machine& m_;
    int32_t command_in_progress_ = 0;  // 1 while a command of this window runs

    std::unique_ptr<CodeModel> code_model_;
    std::unique_ptr<MemoryModel> memory_model_;
    std::unique_ptr<HistoryModel> history_model_;

    QTableView* code_ = nullptr;
    QTableView* memory_ = nullptr;
    QTableView* history_ = nullptr;
    QLineEdit* go_to_ = nullptr;
    QSpinBox* history_memory_ = nullptr;
    QListWidget* watchpoints_ = nullptr;
    QLineEdit* watch_address_ = nullptr;
    QCheckBox* watch_reads_ = nullptr;
    QLabel* status_ = nullptr;
    struct RegisterLabels;
    std::unique_ptr<RegisterLabels> registers_;
    std::vector<QPushButton*> commands_;  // disabled while the machine is busy
    QTimer* timer_ = nullptr;

    // What the window showed at its last refresh, to redraw only changes.
    struct Numbers {
        int32_t A = 0, P = -1, W = 0, carry = 0, upper_bank = 0, running = 0;
        uint64_t count = 0;  // instructions executed
        size_t history_size = 0;
        bool operator==(const Numbers&) const = default;
    };
    struct Shown {
        Numbers numbers;
        int32_t busy = 0;
        std::vector<Breakpoint> breakpoints;
        std::vector<Watchpoint> watchpoints;
        Memory memory{};
    };
    std::unique_ptr<Shown> shown_;
};

}  // namespace h112
