// The Debugger window: the machine seen and driven through the debugging
// core. It shows the instructions around P by name (the current one
// highlighted, breakpoints marked in the margin), the registers (edited in
// place while the machine is stopped) and the count of instructions, all of
// memory (edited the same way), the recorded history and the watchpoints;
// its commands step, run and step back through the core.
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
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cpu/machine_state.h"
#include "debug/condition.h"
#include "debug/debugger.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTimer;

namespace h112 {

class Machine;
class CodeModel;
class MemoryModel;
class HistoryModel;
class PointsModel;
class FramesModel;
class ProgramNames;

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
    void step();              // F11, Step into: one instruction
    void step_over();         // F10: a JMS at P runs to its return
    void step_out();          // Shift+F11: runs until the subroutine returns
    void step_back();         // Shift+F10
    void continue_run();      // F5
    void reverse_continue();  // Shift+F5
    void run_to_cursor();     // Ctrl+F10: to the line chosen in the code view
    void stop();              // Ctrl+F2
    // F9: sets or clears the breakpoint of the line chosen in the code view.
    void toggle_breakpoint_at_cursor();

    // Reads the machine again and shows what changed.
    void refresh();

    QString status() const;

    // The program's names and source lines from its debug map: labels in
    // the code, operands by name, the source beside the code. A map that
    // cannot be read is said why in the status line and changes nothing
    // (false).
    bool load_map(const QString& file);
    // A LOAD from the panel read `tape_file`: the map beside it, when there
    // is one, is read (NAME.map beside NAME.112); else the names stay.
    void tape_loaded(const std::string& tape_file);

  protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    // The machine was initialised afresh (a new screen size): what the
    // status line said is of the machine before.
    void machine_initialised();
    bool busy() const;
    bool refuse_while_busy();
    // Runs the core's run, marked as a command in progress; `to` is a
    // breakpoint set for this run only (Run to cursor), or -1.
    void run(int32_t to);
    // A command that runs: `go` marked as a command in progress, `saying`
    // meanwhile in the status line, and then why it stopped.
    void run_command(const QString& saying, const std::function<DebugStop()>& go);
    void after_command();
    void report_stop(DebugStop stop);
    void say(const QString& text);
    void say_nothing_recorded();
    // A change made by hand (a word of memory, a register): refused while
    // the machine runs; else made, the window read again and `done` said.
    bool edit(const std::function<void(MachineState&)>& change, const QString& done);
    bool editable() const;
    void edit_register(int which);
    // A text in the status line belongs to the command that said it: once
    // something else has moved the machine (a run or a step from the panel,
    // its switches) it gives way to what the machine does now.
    void follow_status();

    void toggle_breakpoint(int32_t address);
    void add_watchpoint();
    void add_breakpoint();
    void remove_point();
    std::optional<PointDescription> typed_point(bool range_allowed);
    // The line of `address` chosen and in the middle of the code view.
    void show_in_code(int32_t address);
    void go_to_address();
    void go_to_code();
    void choose_map();
    // An address typed into a field: octal, or a label and arithmetic;
    // nullopt, said why, when it is none.
    std::optional<int32_t> typed_address(const QLineEdit* field);
    void show_source();
    int32_t chosen_line() const;
    void follow_p();
    void refresh_registers();
    void pace_timer();

    Machine& m_;
    int32_t command_in_progress_ = 0;  // 1 while a command of this window runs

    std::unique_ptr<ProgramNames> names_;
    std::unique_ptr<CodeModel> code_model_;
    std::unique_ptr<MemoryModel> memory_model_;
    std::unique_ptr<HistoryModel> history_model_;
    std::unique_ptr<PointsModel> points_model_;
    std::unique_ptr<FramesModel> frames_model_;

    QTableView* code_ = nullptr;
    QTableView* memory_ = nullptr;
    QTableView* history_ = nullptr;
    QLineEdit* go_to_ = nullptr;
    QLineEdit* code_go_to_ = nullptr;
    QSpinBox* history_memory_ = nullptr;
    QTableView* points_ = nullptr;
    QTableView* call_stack_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QLineEdit* watch_address_ = nullptr;
    QCheckBox* watch_reads_ = nullptr;
    QLabel* status_ = nullptr;
    QGroupBox* source_box_ = nullptr;
    QPlainTextEdit* source_ = nullptr;
    // The source files' texts as read (nullopt: missing), by the map's index.
    std::map<int32_t, std::optional<QString>> sources_;
    int32_t source_file_ = -1;  // the file the source pane shows
    struct RegisterLabels;
    std::unique_ptr<RegisterLabels> registers_;
    std::vector<QPushButton*> commands_;     // disabled while the machine is busy
    std::vector<QWidget*> register_fields_;  // read-only while the machine runs
    QTimer* timer_ = nullptr;

    // What the window showed at its last refresh, to redraw only changes.
    struct Numbers {
        int32_t A = 0, P = -1, W = 0, carry = 0, upper_bank = 0, running = 0;
        uint64_t count = 0;  // instructions executed
        int32_t in_run = 0;  // the run loop active
        bool operator==(const Numbers&) const = default;
    };
    Numbers numbers_now() const;
    Numbers said_;  // the machine as the status line's text found it
    struct Shown {
        Numbers numbers;
        size_t history_size = 0;
        int32_t busy = 0;
        int32_t editable = -1;
        bool stands = false;
        std::vector<Breakpoint> breakpoints;
        Memory memory{};
    };
    std::unique_ptr<Shown> shown_;
};

}  // namespace h112
