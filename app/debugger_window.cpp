/*
 * Builds the debugger window and connects its commands, tables and fields to the machine and its
 * debugger. A command first refuses if the machine is busy, then acts, reports in the status line
 * and ends in refresh(), which compares the machine with the values last shown and redraws only
 * what differs. A timer calls the same refresh() while the window is visible, so changes made
 * elsewhere appear too. Edits of registers and memory pass through edit(), which allows them only
 * while the machine stands still. The table models refer to one names object, which load_map()
 * fills anew.
 */
#include "app/debugger_window.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QColor>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <string>

#include "app/debugger_models.h"
#include "app/debugger_points.h"
#include "app/machine.h"
#include "asm/debug_map.h"
#include "asm/disassembler.h"
#include "asm/instruction_table.h"
#include "asm/program_symbols.h"
#include "cpu/instructions.h"
#include "debug/condition.h"
#include "panel/controls.h"
#include "panel/front_panel.h"
#include "panel/lamps.h"

namespace h112 {

namespace {

// While the machine runs the window reads it again at most 30 times a
// second; at rest, often enough to follow what the panel does.
constexpr int kRunningRefreshMs = 34;
constexpr int kRestingRefreshMs = 100;
constexpr size_t kMegabyte = size_t{1} << 20;
constexpr int kMostHistoryMegabytes = 1 << 16;

// The field's value for the history's size, with 0 standing for a history that is off. The
// division rounds down, so a size of one and a half megabytes reads as 1.
int history_megabytes(const Debugger& d) {
    return d.history_on() ? static_cast<int>(d.history_memory() / kMegabyte) : 0;
}

// The line at P shows as such whether or not it is the line chosen.
class CodeDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        // The style paints a selected row in the selection colour, which would hide the model's
        // background. Clearing the flag in a copy of the option affects the painting alone; the
        // row stays selected.
        if (index.data(Qt::BackgroundRole).isValid()) o.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, o, index);
    }
};

// The field of the history's memory. A number above the limit is no
// silent maximum: it is taken in as typed, and refused when the field is
// left or Enter pressed, `refused` told what was typed.
class MegabytesBox final : public QSpinBox {
  public:
    using QSpinBox::QSpinBox;
    std::function<void(const QString&)> refused;

    QValidator::State validate(QString& text, int& pos) const override {
        const QValidator::State state = QSpinBox::validate(text, pos);
        // The base class calls a number above the maximum invalid, and the field would then
        // swallow the key press. Intermediate lets it stand: 70000 can be typed although the limit
        // is 65536, and is dealt with in fixup().
        if (state != QValidator::Invalid) return state;
        return digits_only(text) ? QValidator::Intermediate : state;
    }
    // Qt calls this when editing ends on text that is not acceptable. The text is left unchanged,
    // so the box returns to its last value. An empty field comes here as well, and the digit test
    // keeps it from being reported as a number refused.
    void fixup(QString& text) const override {
        if (digits_only(text) && refused) refused(text);
    }

  private:
    // The group separators are removed first, so that 70,000 counts as a number like 70000 in a
    // locale that groups with commas. Text longer than 30 characters does not qualify and stays
    // invalid.
    bool digits_only(const QString& text) const {
        QString t = text.trimmed();
        t.remove(locale().groupSeparator());
        if (t.isEmpty() || t.size() > 30) return false;
        for (const QChar c : t)
            if (!c.isDigit()) return false;
        return true;
    }
};

}  // namespace

// A, P and W are fields, carry and upper_bank boxes: each edited in place
// while the machine is stopped. running and the count are only shown.
struct DebuggerWindow::RegisterLabels {
    QLineEdit* A;
    QLineEdit* P;
    QLineEdit* W;
    QCheckBox* carry;
    QCheckBox* upper_bank;
    QLabel* running;
    QLabel* count;
};

namespace {
// Tells edit_register() which register a field or box stands for.
enum Register { kA, kP, kW, kCarry, kUpperBank };
}  // namespace

namespace {

// Makes a table with the look the code, memory, history and call stack views share. The fixed row
// height spares the view from measuring rows, of which the memory tables have one per word.
QTableView* table_view(QAbstractTableModel* model, const char* name, QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setObjectName(QLatin1String(name));
    view->setModel(model);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setHighlightSections(false);
    // Columns as wide as their title or their widest text: "017777",
    // "LDA I 010210"; a flag's column as its title.
    const QFontMetrics& fm = view->fontMetrics();
    const int number = fm.horizontalAdvance(QStringLiteral("017777"));
    const int instruction = fm.horizontalAdvance(QStringLiteral("LDA I 010210"));
    const int label = fm.horizontalAdvance(QStringLiteral("PRSTR.LOOP"));
    // Widths are chosen by the column's title, so a title changed in a model's headerData() can
    // change the width here. A flag's column has no text width of its own and takes that of its
    // title.
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const bool flag = title == QLatin1String("carry") || title == QLatin1String("bank");
        const int text = title == QLatin1String("Instruction") ? instruction
                         : title == QLatin1String("Label")     ? label
                         : flag                                ? 0
                                                               : number;
        view->setColumnWidth(c, std::max(text, fm.horizontalAdvance(title)) + 16);
    }
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    return view;
}

QPushButton* command_button(const QString& label, const QString& name, const QString& keys,
                            QWidget* parent) {
    auto* b = new QPushButton(label, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    // Without a focus policy a click leaves the keyboard where it was, for instance in the code
    // view or in a field being typed into.
    b->setFocusPolicy(Qt::NoFocus);
    if (!keys.isEmpty()) b->setToolTip(keys);
    return b;
}

// An empty field for an octal address.
QLineEdit* address_field(const char* name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setPlaceholderText(QStringLiteral("octal address"));
    return field;
}

// Puts a label and its value side by side, so each logical column takes two of the grid: column 2
// fills grid columns 4 and 5. The register's name serves as the label and as the object name.
template <class Value>
Value* register_value(QGridLayout* grid, int row, int column, const QString& name,
                      QWidget* parent) {
    grid->addWidget(new QLabel(name, parent), row, column * 2);
    auto* value = new Value(parent);
    value->setObjectName(name);
    grid->addWidget(value, row, column * 2 + 1);
    return value;
}

QLineEdit* register_field(QGridLayout* grid, int row, int column, const QString& name,
                          QWidget* parent) {
    auto* field = register_value<QLineEdit>(grid, row, column, name, parent);
    field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("-017777")) + 16);
    return field;
}

// The margin's marks: where the breakpoints are, and whether each is on.
bool same_breakpoints(const std::vector<Breakpoint>& a, const std::vector<Breakpoint>& b) {
    // Conditions and hits are left out because the margin does not show them: a counted hit alone
    // does not redraw the code view. Passing both ends makes lists of different lengths unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Breakpoint& x, const Breakpoint& y) {
                          return x.address == y.address && x.enabled == y.enabled;
                      });
}

}  // namespace

// The models are given a reference to *names_, so that object must exist before them and stay in
// place as long as they do; load_map() therefore assigns a new value to it instead of replacing
// the pointer. The functions passed in here use widgets made further down, so they must not be
// called before the constructor has got that far.
DebuggerWindow::DebuggerWindow(Machine& m)
    : QWidget(nullptr, Qt::Window),
      m_(m),
      names_(std::make_unique<ProgramNames>()),
      code_model_(std::make_unique<CodeModel>(m, *names_)),
      memory_model_(std::make_unique<MemoryModel>(
          m, *names_, [this] { return editable(); },
          [this](const std::function<void(MachineState&)>& change, const QString& done) {
              return edit(change, done);
          },
          [this](const QString& text) { say(text); })),
      history_model_(std::make_unique<HistoryModel>(m, *names_)),
      points_model_(
          std::make_unique<PointsModel>(m, *names_, [this](const QString& text) { say(text); })),
      frames_model_(std::make_unique<FramesModel>(m, *names_)),
      registers_(std::make_unique<RegisterLabels>()),
      shown_(std::make_unique<Shown>()) {
    setWindowTitle(QStringLiteral("Debugger"));
    setObjectName(QStringLiteral("debugger"));

    // The commands.
    auto* commands = new QGridLayout;
    struct Command {
        const char* label;
        const char* name;
        QKeySequence keys;
        void (DebuggerWindow::*action)();
    };
    // Each entry becomes a button and a shortcut that call the same method, so a new command needs
    // only a line here.
    const Command kCommands[] = {
        {"Step over", "step_over", QKeySequence(Qt::Key_F10), &DebuggerWindow::step_over},
        {"Step into", "step_into", QKeySequence(Qt::Key_F11), &DebuggerWindow::step},
        {"Step out", "step_out", QKeySequence(Qt::SHIFT | Qt::Key_F11), &DebuggerWindow::step_out},
        {"Step back", "step_back", QKeySequence(Qt::SHIFT | Qt::Key_F10),
         &DebuggerWindow::step_back},
        {"Run to cursor", "run_to_cursor", QKeySequence(Qt::CTRL | Qt::Key_F10),
         &DebuggerWindow::run_to_cursor},
        {"Continue", "continue", QKeySequence(Qt::Key_F5), &DebuggerWindow::continue_run},
        {"Reverse continue", "reverse_continue", QKeySequence(Qt::SHIFT | Qt::Key_F5),
         &DebuggerWindow::reverse_continue},
        {"Stop", "stop", QKeySequence(Qt::CTRL | Qt::Key_F2), &DebuggerWindow::stop},
        {"Load map…", "load_map", QKeySequence(Qt::CTRL | Qt::Key_O), &DebuggerWindow::choose_map},
    };
    int n = 0;
    for (const Command& c : kCommands) {
        auto* b = command_button(QString::fromUtf8(c.label), QString::fromLatin1(c.name),
                                 c.keys.toString(QKeySequence::NativeText), this);
        // Copied out of the table, which is gone when the constructor returns, while the
        // connections below live on.
        const auto action = c.action;
        connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        if (!c.keys.isEmpty()) {
            auto* shortcut = new QShortcut(c.keys, this);
            connect(shortcut, &QShortcut::activated, this, [this, action] { (this->*action)(); });
        }
        // Stop stays enabled: it is what ends a run; a map may be read any time.
        if (action != &DebuggerWindow::stop && action != &DebuggerWindow::choose_map)
            commands_.push_back(b);
        // Three buttons go to a row: the fifth command, with n at 4, lands in row 1, column 1.
        commands->addWidget(b, n / 3, n % 3);
        ++n;
    }
    // F9 and Ctrl+G act on the code view, from anywhere in the window.
    auto* toggle = new QShortcut(QKeySequence(Qt::Key_F9), this);
    connect(toggle, &QShortcut::activated, this, [this] { toggle_breakpoint_at_cursor(); });
    auto* go_to_line = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
    connect(go_to_line, &QShortcut::activated, this, [this] {
        code_go_to_->setFocus(Qt::ShortcutFocusReason);
        code_go_to_->selectAll();
    });

    // The registers.
    // The registers: Alt+R gives A the keyboard, Tab the next.
    auto* registers = new QGroupBox(QStringLiteral("&Registers"), this);
    auto* grid = new QGridLayout(registers);
    RegisterLabels& r = *registers_;
    r.A = register_field(grid, 0, 0, QStringLiteral("A"), registers);
    r.P = register_field(grid, 0, 1, QStringLiteral("P"), registers);
    r.W = register_field(grid, 0, 2, QStringLiteral("W"), registers);
    r.carry = register_value<QCheckBox>(grid, 1, 0, QStringLiteral("carry"), registers);
    r.upper_bank = register_value<QCheckBox>(grid, 1, 1, QStringLiteral("upper_bank"), registers);
    r.running = register_value<QLabel>(grid, 1, 2, QStringLiteral("running"), registers);
    r.count = register_value<QLabel>(grid, 2, 0, QStringLiteral("instructions"), registers);
    r.running->setTextInteractionFlags(Qt::TextSelectableByMouse);
    r.count->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const std::pair<QLineEdit*, int> fields[] = {{r.A, kA}, {r.P, kP}, {r.W, kW}};
    for (const auto& [field, which] : fields) {
        // This signal comes on Enter and also when the field is merely left, so edit_register()
        // has to recognise a field in which nothing was typed.
        connect(field, &QLineEdit::editingFinished, this, [this, which] { edit_register(which); });
        register_fields_.push_back(field);
    }
    for (const auto& [box, which] : {std::pair{r.carry, kCarry}, {r.upper_bank, kUpperBank}}) {
        // `clicked` is sent for the user's clicks but not for setChecked(), so refresh_registers()
        // can set the box without starting an edit.
        connect(box, &QCheckBox::clicked, this, [this, which] { edit_register(which); });
        register_fields_.push_back(box);
    }
    grid->setColumnStretch(5, 1);

    // The code around P, with a field of its own to go to a line (Ctrl+G).
    auto* code_box = new QWidget(this);
    auto* code_layout = new QVBoxLayout(code_box);
    code_layout->setContentsMargins(0, 0, 0, 0);
    auto* code_go_to_row = new QHBoxLayout;
    code_go_to_ = address_field("code_go_to", code_box);
    code_go_to_->setToolTip(QStringLiteral("Ctrl+G"));
    connect(code_go_to_, &QLineEdit::returnPressed, this, [this] { go_to_code(); });
    code_go_to_row->addWidget(new QLabel(QStringLiteral("Code at"), code_box));
    code_go_to_row->addWidget(code_go_to_);
    code_layout->addLayout(code_go_to_row);
    code_ = table_view(code_model_.get(), "code", code_box);
    code_layout->addWidget(code_);
    // The margin has no title to take its width from, so the width set by table_view() is replaced
    // with one that suits the icon.
    code_->setColumnWidth(CodeModel::kMargin, code_->verticalHeader()->defaultSectionSize() + 4);
    code_->setIconSize(QSize(12, 12));
    code_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    code_->setItemDelegate(new CodeDelegate(code_));
    // Mouse events over the rows go to the viewport, not to the table itself, so the filter has to
    // sit there.
    code_->viewport()->installEventFilter(this);
    code_->setColumnHidden(CodeModel::kLabel, true);  // until a map names the words

    // The program's source, the line at P marked, when the map names a file
    // that is there.
    source_box_ = new QGroupBox(QStringLiteral("Source"), this);
    auto* source_layout = new QVBoxLayout(source_box_);
    source_ = new QPlainTextEdit(source_box_);
    source_->setObjectName(QStringLiteral("source"));
    source_->setReadOnly(true);
    source_->setLineWrapMode(QPlainTextEdit::NoWrap);
    source_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    source_layout->addWidget(source_);
    source_box_->hide();

    // All of memory.
    auto* memory_box = new QWidget(this);
    auto* memory_layout = new QVBoxLayout(memory_box);
    auto* go_to_row = new QHBoxLayout;
    go_to_ = address_field("go_to", memory_box);
    connect(go_to_, &QLineEdit::returnPressed, this, [this] { go_to_address(); });
    go_to_row->addWidget(new QLabel(QStringLiteral("Go to"), memory_box));
    go_to_row->addWidget(go_to_);
    memory_layout->addLayout(go_to_row);
    memory_ = table_view(memory_model_.get(), "memory", memory_box);
    // Typing on a chosen word starts the editor at once. Whether a cell can be edited at all is
    // still up to the model's flags, which refuse during a run.
    memory_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    memory_layout->addWidget(memory_);

    // The history.
    auto* history_box = new QWidget(this);
    auto* history_layout = new QVBoxLayout(history_box);
    auto* keep_row = new QHBoxLayout;
    auto* megabytes_box = new MegabytesBox(history_box);
    megabytes_box->refused = [this](const QString& typed) {
        say(QStringLiteral("The history can keep at most %L1 MB: %2 refused; it keeps %L3 MB")
                .arg(kMostHistoryMegabytes)
                .arg(typed.trimmed())
                .arg(history_megabytes(m_.debugger)));
    };
    history_memory_ = megabytes_box;
    keep_row->addWidget(new QLabel(QStringLiteral("Keep up to"), history_box));
    history_memory_->setObjectName(QStringLiteral("history_memory"));
    history_memory_->setRange(0, kMostHistoryMegabytes);
    history_memory_->setGroupSeparatorShown(true);
    // The value is then reported once, when editing ends. Otherwise typing 512 would set the
    // history to 5, then 51, then 512 megabytes.
    history_memory_->setKeyboardTracking(false);
    // Set before valueChanged is connected, so that showing the present size does not count as a
    // request to change it. The status line, to which the handler writes, is not yet made at this
    // point either.
    history_memory_->setValue(history_megabytes(m_.debugger));
    connect(history_memory_, &QSpinBox::valueChanged, this, [this](int megabytes) {
        // Ends the calls that come from the program's own setValue(): the one just below, which
        // puts a refused number back, and the one in refresh(). Both set the size already in
        // force.
        if (megabytes == history_megabytes(m_.debugger)) return;
        if (refuse_while_busy()) {
            history_memory_->setValue(history_megabytes(m_.debugger));
            return;
        }
        m_.debugger.set_history_memory(static_cast<size_t>(megabytes) * kMegabyte);
        say(megabytes == 0 ? QStringLiteral("The history is off")
                           : QStringLiteral("The history keeps up to %L1 MB").arg(megabytes));
        refresh();
    });
    keep_row->addWidget(history_memory_);
    keep_row->addWidget(new QLabel(
        QStringLiteral("MB of history (0: none, at most %L1)").arg(kMostHistoryMegabytes),
        history_box));
    keep_row->addStretch(1);
    history_layout->addLayout(keep_row);
    history_ = table_view(history_model_.get(), "history", history_box);
    history_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    history_layout->addWidget(history_);

    // The breakpoints and watchpoints, edited in place; a field to add one.
    auto* points_box = new QWidget(this);
    auto* points_layout = new QVBoxLayout(points_box);
    points_ = new QTableView(points_box);
    points_->setObjectName(QStringLiteral("points"));
    points_->setModel(points_model_.get());
    points_->verticalHeader()->hide();
    points_->verticalHeader()->setDefaultSectionSize(points_->fontMetrics().height() + 4);
    points_->horizontalHeader()->setStretchLastSection(true);
    points_->setSelectionBehavior(QAbstractItemView::SelectRows);
    points_->setSelectionMode(QAbstractItemView::SingleSelection);
    points_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    points_->setWordWrap(false);
    points_->setShowGrid(false);
    {
        const QFontMetrics& fm = points_->fontMetrics();
        // Five widths for six columns: the last one stretches to fill the rest.
        const int widths[] = {fm.horizontalAdvance(QStringLiteral("On")) + 24,
                              fm.horizontalAdvance(QStringLiteral("read, write")) + 12,
                              fm.horizontalAdvance(QStringLiteral("PRINT+2 (00214)")) + 12,
                              fm.horizontalAdvance(QStringLiteral("A == 5 && [N]")) + 12,
                              fm.horizontalAdvance(QStringLiteral("Hits")) + 16};
        for (int c = 0; c < 5; ++c) points_->setColumnWidth(c, widths[c]);
    }
    points_->setMinimumHeight(points_->verticalHeader()->defaultSectionSize() * 3);
    auto* remove_key = new QShortcut(QKeySequence(Qt::Key_Delete), points_);
    // The key acts only while the list itself has the keyboard. In a cell's editor or in the
    // address field, Delete goes on erasing characters.
    remove_key->setContext(Qt::WidgetShortcut);
    connect(remove_key, &QShortcut::activated, this, [this] { remove_point(); });
    connect(points_, &QTableView::activated, this, [this](const QModelIndex& i) {
        // The other columns are left out because activating a cell there belongs to switching or
        // editing the point.
        if (i.column() == PointsModel::kKind || i.column() == PointsModel::kWhere)
            show_in_code(points_model_->point(i.row()).address);
    });
    points_layout->addWidget(points_);
    auto* watch_row = new QHBoxLayout;
    watch_address_ = address_field("watch_address", points_box);
    watch_address_->setPlaceholderText(
        QStringLiteral("address [..address] [if condition] [hits N]"));
    // Enter watches the point typed, Ctrl+Enter breaks at it.
    connect(watch_address_, &QLineEdit::returnPressed, this, [this] { add_watchpoint(); });
    // Qt tells the main Enter key from the one on the keypad, so each gets a shortcut. The plain
    // Enter needs none, as returnPressed covers both.
    for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* break_key = new QShortcut(QKeySequence(Qt::CTRL | enter), watch_address_);
        break_key->setContext(Qt::WidgetShortcut);
        connect(break_key, &QShortcut::activated, this, [this] { add_breakpoint(); });
    }
    watch_row->addWidget(new QLabel(QStringLiteral("Watch or break at"), points_box));
    watch_reads_ = new QCheckBox(QStringLiteral("reads too"), points_box);
    watch_reads_->setObjectName(QStringLiteral("watch_reads"));
    auto* add_button = command_button(QStringLiteral("Watch"), QStringLiteral("add_watchpoint"),
                                      QStringLiteral("Enter"), this);
    auto* break_button = command_button(QStringLiteral("Break"), QStringLiteral("add_breakpoint"),
                                        QStringLiteral("Ctrl+Enter"), this);
    auto* remove_button = command_button(QStringLiteral("Remove"), QStringLiteral("remove_point"),
                                         QStringLiteral("Delete"), this);
    connect(add_button, &QPushButton::clicked, this, [this] { add_watchpoint(); });
    connect(break_button, &QPushButton::clicked, this, [this] { add_breakpoint(); });
    connect(remove_button, &QPushButton::clicked, this, [this] { remove_point(); });
    watch_row->addWidget(watch_address_, 1);
    points_layout->addLayout(watch_row);
    auto* buttons_row = new QHBoxLayout;
    buttons_row->addWidget(watch_reads_);
    buttons_row->addStretch(1);
    buttons_row->addWidget(add_button);
    buttons_row->addWidget(break_button);
    buttons_row->addWidget(remove_button);
    points_layout->addLayout(buttons_row);

    // The call stack; a double click shows the frame's JMS in the code.
    auto* stack_box = new QWidget(this);
    auto* stack_layout = new QVBoxLayout(stack_box);
    call_stack_ = table_view(frames_model_.get(), "call_stack", stack_box);
    call_stack_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    call_stack_->setMinimumHeight(call_stack_->verticalHeader()->defaultSectionSize() * 2);
    // The first two columns get room for a named address; the third stretches.
    for (int c = 0; c < 2; ++c)
        call_stack_->setColumnWidth(
            c,
            call_stack_->fontMetrics().horizontalAdvance(QStringLiteral("PRINT+2 (00214)")) + 12);
    connect(call_stack_, &QTableView::activated, this, [this](const QModelIndex& i) {
        show_in_code(frames_model_->frame(i.row()).call_site);
    });
    stack_layout->addWidget(call_stack_);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setFrameShape(QFrame::StyledPanel);
    status_->setFrameShadow(QFrame::Sunken);

    auto* views = new QSplitter(Qt::Vertical, this);
    views->setChildrenCollapsible(false);
    views->addWidget(code_box);
    views->addWidget(source_box_);
    // Below the code, one at a time: Alt+M, Alt+H, Alt+B and Alt+S show
    // each; the keys of their fields show theirs and give them the keyboard.
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabs"));
    for (QWidget* page : {memory_box, history_box, points_box, stack_box})
        page->layout()->setContentsMargins(4, 4, 4, 4);
    tabs_->addTab(memory_box, QStringLiteral("&Memory"));
    tabs_->addTab(history_box, QStringLiteral("&History"));
    tabs_->addTab(points_box, QStringLiteral("&Breakpoints"));
    tabs_->addTab(stack_box, QStringLiteral("Call &stack"));
    const std::pair<Qt::Key, QWidget*> field_keys[] = {
        {Qt::Key_G, go_to_}, {Qt::Key_K, history_memory_}, {Qt::Key_W, watch_address_}};
    for (const auto& [k, field] : field_keys) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | k), this);
        // Climbs from the field through its parents until one is a page of the tabs, and shows
        // that page first, as a field on a hidden page could not be typed into. The old contents
        // are selected so that typing replaces them.
        connect(shortcut, &QShortcut::activated, this, [this, target = field] {
            for (QWidget* page = target->parentWidget(); page != nullptr;
                 page = page->parentWidget())
                if (tabs_->indexOf(page) >= 0) tabs_->setCurrentWidget(page);
            target->setFocus(Qt::ShortcutFocusReason);
            if (auto* line = qobject_cast<QLineEdit*>(target)) line->selectAll();
            if (auto* box = qobject_cast<QSpinBox*>(target)) box->selectAll();
        });
    }
    views->addWidget(tabs_);
    // The indices follow the order of insertion: code, source, tabs. The source box keeps its
    // share of 3 for when a map makes it appear.
    views->setStretchFactor(0, 4);
    views->setStretchFactor(1, 3);
    views->setStretchFactor(2, 3);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(commands);
    layout->addWidget(registers);
    layout->addWidget(views, 1);
    layout->addWidget(status_);

    // A new screen size starts the machine afresh.
    m_.initialised = [this] { machine_initialised(); };

    // The keyboard starts in the code view, not in a register's field.
    code_->setFocus(Qt::OtherFocusReason);

    // Only made here, not started: pace_timer() starts it once the window is visible.
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { refresh(); });

    // At the left of the screen, beside the machine's windows.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen to ask, a size of 1920 by 1080 is assumed. The window is then kept within
    // the available area, at most 440 wide and 940 high.
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    resize(std::min(440, area.width()), std::min(940, area.height() - 60));
    move(area.topLeft());
}

DebuggerWindow::~DebuggerWindow() {
    // A field that loses the keyboard as the window goes edits nothing.
    for (QWidget* f : register_fields_) disconnect(f, nullptr, this, nullptr);
    // The callback set in the constructor holds a pointer to this window, so the machine must not
    // keep it once the window is gone.
    m_.initialised = nullptr;
}

void DebuggerWindow::open(bool take_keyboard) {
    // The attribute is read when the window is shown, so it has to be set before show().
    setAttribute(Qt::WA_ShowWithoutActivating, !take_keyboard);
    if (!isVisible()) {
        show();  // which reads the machine afresh
    } else {
        refresh();
    }
    raise();
    if (take_keyboard) activateWindow();
}

void DebuggerWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Open, the window counts every instruction, so that its count moves
    // during a run with the history off too.
    m_.debugger.set_counting(true);
    // refresh() scrolls only when P differs from the value last shown. The extra follow_p() brings
    // the line at P into view on opening even when P has not moved.
    refresh();
    follow_p();
}

// Undoes what showEvent() switched on. A refresh() that comes while the window is hidden does not
// bring the timer back, since pace_timer() checks for visibility.
void DebuggerWindow::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    m_.debugger.set_counting(false);
    timer_->stop();
}

// A click in the code view's margin sets or clears the breakpoint of its
// line, and moves no cursor.
bool DebuggerWindow::eventFilter(QObject* watched, QEvent* e) {
    // The second of two quick clicks arrives as a double click. Treated as a press, it toggles the
    // breakpoint again instead of falling through to the table.
    const bool press =
        e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
    if (watched == code_->viewport() && press) {
        const auto* click = static_cast<QMouseEvent*>(e);
        const QModelIndex at = code_->indexAt(click->position().toPoint());
        if (click->button() == Qt::LeftButton && at.isValid() &&
            at.column() == CodeModel::kMargin) {
            toggle_breakpoint(at.row());
            // Returning true keeps the event from the table, and so the chosen line stays as it
            // was.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

QString DebuggerWindow::status() const {
    return status_->text();
}

// Remembers the machine's numbers along with the text. follow_status() leaves the message alone
// for as long as they stay the same.
void DebuggerWindow::say(const QString& text) {
    status_->setText(text);
    said_ = numbers_now();
}

void DebuggerWindow::follow_status() {
    if (command_in_progress_ == 1) return;  // its command says how it ended
    // From here on the message is out of date if any number differs from those it was written
    // with. A machine in motion gives "Running"; one that was in motion at the last message has
    // just ended, and the debugger's last stop tells why. A change at rest, such as a step from
    // the panel, just clears the old text.
    const Numbers now = numbers_now();
    if (now == said_) return;
    if (now.running == 1 || m_.state.run_in_progress == 1) {
        say(QStringLiteral("Running"));
    } else if (said_.running == 1 || said_.in_run == 1) {
        report_stop(m_.debugger.last_stop());  // the run that was going on has ended
    } else {
        say(QString());
    }
}

void DebuggerWindow::machine_initialised() {
    // say() also takes the new numbers as those of the message, so the refresh() that follows
    // finds no ended run to report.
    say(QString());
    refresh();
}

// --- The commands -------------------------------------------------------------------

bool DebuggerWindow::busy() const {
    // Covers a run, a single step from the panel and a command of this window. The state's own
    // `running` flag is not part of it; editable() tests that as well.
    return m_.state.run_in_progress == 1 || m_.panel.step_in_progress == 1 ||
           command_in_progress_ == 1;
}

// Returns true when the caller must give up, with the reason already shown. The shortcuts depend
// on this check, because refresh() disables the buttons and not the keys.
bool DebuggerWindow::refuse_while_busy() {
    if (!busy()) return false;
    say(QStringLiteral("The machine is busy: Stop the run first"));
    return true;
}

void DebuggerWindow::step() {
    if (refuse_while_busy()) return;
    // As START's single step: the panel starts nothing while it executes.
    command_in_progress_ = 1;
    m_.panel.step_in_progress = 1;
    m_.debugger.step();
    // Both flags are down again before the message and the refresh, so that after_command() finds
    // the machine at rest and shows it that way.
    m_.panel.step_in_progress = 0;
    command_in_progress_ = 0;
    say(QStringLiteral("Stepped to %1").arg(address_text(m_.state.P)));
    after_command();
}

void DebuggerWindow::step_back() {
    if (refuse_while_busy()) return;
    if (!m_.debugger.step_back()) {
        say_nothing_recorded();
        return;
    }
    say(QStringLiteral("Stepped back to %1").arg(address_text(m_.state.P)));
    after_command();
}

void DebuggerWindow::say_nothing_recorded() {
    say(!m_.debugger.history_on()
            ? QStringLiteral("Nothing recorded to step back to: the history is off")
            : QStringLiteral("Nothing recorded to step back to"));
}

void DebuggerWindow::continue_run() {
    // A negative line means that there is none to run to.
    run(-1);
}

// The line chosen in the code view (clicked, or gone to with Ctrl+G), or -1.
// The view's own cursor, which it sets on taking the keyboard, is none.
int32_t DebuggerWindow::chosen_line() const {
    const QModelIndex cursor = code_->currentIndex();
    if (!cursor.isValid() || !code_->selectionModel()->isRowSelected(cursor.row())) return -1;
    return cursor.row();
}

void DebuggerWindow::run_to_cursor() {
    const int32_t line = chosen_line();
    if (line < 0) {
        say(QStringLiteral("Choose a line of the code to run to first"));
        return;
    }
    run(line);
}

// Running to a line uses a breakpoint set for this run alone. If the line already has one, that
// one is used and left in place, and its condition and hit count are not overwritten.
void DebuggerWindow::run(int32_t to) {
    if (refuse_while_busy()) return;
    Debugger& d = m_.debugger;
    const bool temporary = to >= 0 && !d.has_breakpoint(to);
    if (temporary) d.set_breakpoint(to);
    run_command(
        to >= 0 ? QStringLiteral("Running to %1").arg(address_text(to)) : QStringLiteral("Running"),
        [&d] { return d.run(); });
    // Removed however the run ended, and before after_command(), whose refresh then drops it from
    // the margin and the list. During the run it shows in both, since run_command() refreshes
    // before it starts.
    if (temporary) d.clear_breakpoint(to);
    after_command();
}

// Surrounds a call that returns only when the run has ended. The flag makes busy() true and keeps
// follow_status() from replacing `saying`; the refresh() before the call shows the window in its
// busy state. The flag is down again before the outcome is reported.
void DebuggerWindow::run_command(const QString& saying, const std::function<DebugStop()>& go) {
    command_in_progress_ = 1;
    say(saying);
    refresh();
    const DebugStop stop = go();
    command_in_progress_ = 0;
    report_stop(stop);
}

// A JMS at P runs to its return, as a run (Stop ends it); anything else is
// one step.
void DebuggerWindow::step_over() {
    if (refuse_while_busy()) return;
    // The mask keeps the address within memory for the fetch.
    const int32_t p = m_.state.P & kAddressMask;
    const auto d = decode(word_at(m_.state.main_memory, p), p);
    if (!d || d->mnemonic->code != kJMS || d->mnemonic->operand != OperandKind::Address) {
        // step() checks for a busy machine again, reports and refreshes by itself, so nothing is
        // left to do here.
        step();
        return;
    }
    Debugger& debugger = m_.debugger;
    run_command(QStringLiteral("Stepping over the subroutine at %1").arg(named_address(*names_, p)),
                [&debugger] { return debugger.step_over(); });
    after_command();
}

void DebuggerWindow::step_out() {
    if (refuse_while_busy()) return;
    Debugger& d = m_.debugger;
    // The stack is read before the run for two reasons: an empty one ends the command with nothing
    // changed, and the innermost frame, at the front, supplies the name for the message.
    const std::vector<Frame> frames = d.call_stack();
    if (frames.empty()) {
        report_stop(DebugStop::NotInSubroutine);
        return;
    }
    run_command(
        QStringLiteral("Stepping out of %1").arg(named_address(*names_, frames.front().entry)),
        [&d] { return d.step_out(); });
    after_command();
}

void DebuggerWindow::reverse_continue() {
    if (refuse_while_busy()) return;
    if (m_.debugger.history_size() == 0) {
        say_nothing_recorded();
        return;
    }
    // Called directly and not through run_command(), so no message is shown until it is done. An
    // empty history has been dealt with above.
    report_stop(m_.debugger.reverse_continue());
    after_command();
}

// Presses the panel's own run/stop control, so a run is stopped the same way whether it was
// started here or at the panel. This method does not wait for the end: "Stopping" stands until
// run_command() or follow_status() reports how the run ended.
void DebuggerWindow::stop() {
    if (m_.state.running == 0) {
        say(QStringLiteral("The machine is not running"));
        return;
    }
    if (m_.panel.step_in_progress == 1) return;  // RN/STP waits for the step too
    handle_panel_event(m_.panel, {EventKind::Control, kRunStop});
    say(QStringLiteral("Stopping"));
    refresh();
}

void DebuggerWindow::report_stop(DebugStop stop) {
    // P is read here, so the run or step must be over before this is called.
    const QString at = address_text(m_.state.P);
    switch (stop) {
        case DebugStop::Breakpoint:
            say(QStringLiteral("Stopped at the breakpoint at %1").arg(at));
            break;
        case DebugStop::Watchpoint:
            say(QStringLiteral("A watchpoint stopped the run at %1").arg(at));
            break;
        case DebugStop::Oldest:
            say(QStringLiteral("Back at the oldest recorded instruction, at %1").arg(at));
            break;
        case DebugStop::Stepped: say(QStringLiteral("Stepped to %1").arg(at)); break;
        case DebugStop::NotInSubroutine:
            say(QStringLiteral("Not in a subroutine: nothing to step out of"));
            break;
        case DebugStop::None:
            // HLT is the word 0, and the instruction executed last stays in W.
            say(m_.state.W == kHLT ? QStringLiteral("Halted; P is %1").arg(at)
                                   : QStringLiteral("Stopped at %1").arg(at));
            break;
    }
}

// Brings the front panel's lamps up to date as well, since a command changes the machine without
// the panel taking part.
void DebuggerWindow::after_command() {
    refresh_lamps(m_.panel);
    refresh();
}

// --- Breakpoints, watchpoints, memory -------------------------------------------------

void DebuggerWindow::toggle_breakpoint_at_cursor() {
    const int32_t line = chosen_line();
    if (line < 0) {
        say(QStringLiteral("Choose a line of the code first"));
        return;
    }
    toggle_breakpoint(line);
}

// There is no busy check, so breakpoints can be set and removed during a run. Removing one
// discards its condition and hit count with it; to switch it off and keep them, the list has its
// check box.
void DebuggerWindow::toggle_breakpoint(int32_t address) {
    Debugger& d = m_.debugger;
    if (d.has_breakpoint(address)) {
        d.clear_breakpoint(address);
        say(QStringLiteral("Breakpoint at %1 removed").arg(address_text(address)));
    } else {
        d.set_breakpoint(address);
        say(QStringLiteral("Breakpoint at %1").arg(address_text(address)));
    }
    refresh();
}

// The point the field describes ("COUNT if [COUNT] == 0 hits 2",
// "BUF..BUF+77"), or nullopt, said why.
std::optional<PointDescription> DebuggerWindow::typed_point(bool range_allowed) {
    // The text stays in the field when it is refused, so that it can be corrected; the callers
    // clear it only after the point has been set.
    const QString text = watch_address_->text();
    std::string error;
    std::optional<PointDescription> desc =
        parse_point(text.toStdString(), names_->symbols().lookup(), range_allowed, error);
    if (!desc) say(QStringLiteral("Not a point: \"%1\": %2").arg(text, qs(error)));
    return desc;
}

void DebuggerWindow::add_watchpoint() {
    const std::optional<PointDescription> desc = typed_point(true);
    if (!desc) return;
    Watchpoint w;
    w.address = desc->first;
    // For a single word `last` equals `first`. The message below tells a range from a word by the
    // same comparison.
    w.last = desc->last;
    w.on_read = watch_reads_->isChecked();
    w.condition = desc->when;
    w.hit_target = desc->hits;
    m_.debugger.set_watchpoint(w);
    watch_address_->clear();
    say(desc->last > desc->first
            ? QStringLiteral("Watching %1 to %2")
                  .arg(named_address(*names_, desc->first), named_address(*names_, desc->last))
            : QStringLiteral("Watching %1").arg(named_address(*names_, desc->first)));
    refresh();
}

void DebuggerWindow::add_breakpoint() {
    // A breakpoint belongs to one address, so a range is refused by the parser.
    const std::optional<PointDescription> desc = typed_point(false);
    if (!desc) return;
    Breakpoint b;
    b.address = desc->first;
    b.condition = desc->when;
    b.hit_target = desc->hits;
    m_.debugger.set_breakpoint(b);
    watch_address_->clear();
    say(QStringLiteral("Breakpoint at %1").arg(named_address(*names_, desc->first)));
    refresh();
}

void DebuggerWindow::remove_point() {
    const QModelIndex chosen = points_->currentIndex();
    // A current index alone is not enough, since the view sets one by itself on taking the
    // keyboard. As in chosen_line(), the row must also be selected.
    if (!chosen.isValid() || !points_->selectionModel()->isRowSelected(chosen.row())) {
        say(QStringLiteral("Choose a breakpoint or watchpoint to remove first"));
        return;
    }
    // A copy of the kind and address, which stays valid when the list is read again in refresh().
    const PointsModel::Point p = points_model_->point(chosen.row());
    if (p.breakpoint) {
        m_.debugger.clear_breakpoint(p.address);
        say(QStringLiteral("Breakpoint at %1 removed").arg(named_address(*names_, p.address)));
    } else {
        m_.debugger.clear_watchpoint(p.address);
        say(QStringLiteral("No longer watching %1").arg(named_address(*names_, p.address)));
    }
    refresh();
}

void DebuggerWindow::show_in_code(int32_t address) {
    const QModelIndex at = code_model_->index(address, CodeModel::kInstruction);
    // Scrolling comes first, because making a row current only brings it just into view. Setting
    // the current index also selects the row, which is what chosen_line() looks for.
    code_->scrollTo(at, QAbstractItemView::PositionAtCenter);
    code_->setCurrentIndex(at);
}

void DebuggerWindow::go_to_address() {
    const std::optional<int32_t> typed = typed_address(go_to_);
    if (!typed) return;
    const int32_t address = *typed;
    // The word's column becomes current, so that typing can start an edit of that word straight
    // away.
    const QModelIndex at = memory_model_->index(address, MemoryModel::kWord);
    memory_->scrollTo(at, QAbstractItemView::PositionAtTop);
    memory_->setCurrentIndex(at);
}

// The line typed becomes the chosen one, in the middle of the code view,
// which takes the keyboard: F9 and Ctrl+F10 then act on it.
void DebuggerWindow::go_to_code() {
    const std::optional<int32_t> typed = typed_address(code_go_to_);
    if (!typed) return;
    const int32_t address = *typed;
    show_in_code(address);
    code_->setFocus(Qt::OtherFocusReason);
}

// Takes an octal address or a label of the loaded map. On failure it reports the reason itself, so
// the callers just return.
std::optional<int32_t> DebuggerWindow::typed_address(const QLineEdit* field) {
    std::string error;
    const std::string text = field->text().toStdString();
    const std::optional<int32_t> address = parse_address(text, names_->symbols().lookup(), error);
    if (!address)
        say(QStringLiteral("Not an address (octal, or a label): \"%1\": %2")
                .arg(field->text(), qs(error)));
    return address;
}

// --- The program's names ------------------------------------------------------------------

void DebuggerWindow::choose_map() {
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Load map"), QString(),
                                     QStringLiteral("Debug maps (*.map);;All files (*)"));
    // A cancelled dialog gives an empty name, and the names in use stay.
    if (!file.isEmpty()) load_map(file);
}

bool DebuggerWindow::load_map(const QString& file) {
    // The map is read into a local object, so a file that cannot be read leaves the present names
    // untouched.
    DebugMap map;
    std::string error;
    if (!read_debug_map(file.toStdString(), map, error)) {
        say(QStringLiteral("No map read: %1").arg(qs(error)));
        return false;
    }
    // Counted now, because the next statement moves the map away.
    const size_t names = map.symbols.size();
    *names_ = ProgramNames(ProgramSymbols(std::move(map), file.toStdString()));
    // Source texts are kept by the file's number in the map, and in a new map the same number can
    // mean another file. Setting source_file_ to -1 also makes show_source() load its text again.
    sources_.clear();
    source_file_ = -1;
    code_->setColumnHidden(CodeModel::kLabel, names_->empty());
    // The machine has not changed, so refresh() would find nothing to redraw. The models that show
    // names are therefore told here one by one.
    code_model_->changed();
    memory_model_->changed();
    history_model_->changed(busy());
    points_model_->renamed();
    frames_model_->reread(busy() || m_.state.running == 1);
    show_source();
    // Comes last, so that it replaces anything said on the way.
    say(QStringLiteral("The names of %1: %L2 labels and constants").arg(file).arg(names));
    return true;
}

void DebuggerWindow::tape_loaded(const std::string& tape_file) {
    const QString map = qs(map_beside(tape_file));
    // A tape with no map beside it is nothing to report, so a missing file is passed over in
    // silence.
    if (QFileInfo::exists(map)) load_map(map);
}

// The source file of the line at P, that line marked and in view. A file
// is read once, when first shown; one that is not there shows nothing.
void DebuggerWindow::show_source() {
    const ProgramSymbols& symbols = names_->symbols();
    const std::optional<ProgramSymbols::Line> line =
        symbols.empty() ? std::nullopt : symbols.line_of(m_.state.P);
    // An address without a source line loses its mark, but a source already shown stays open. Code
    // that briefly leaves the mapped lines thus does not make the box vanish and return.
    if (!line) {
        source_->setExtraSelections({});
        if (source_file_ < 0) source_box_->hide();
        return;
    }
    if (line->file != source_file_) {
        auto known = sources_.find(line->file);
        if (known == sources_.end()) {
            std::optional<QString> text;
            QFile f(qs(symbols.file_path(line->file)));
            constexpr qint64 kMostSourceBytes = qint64{16} << 20;
            // A file above 16 megabytes is treated like one that cannot be opened. Either way the
            // empty result is kept, so the file is not tried again at each move of P until another
            // map is loaded.
            if (f.size() <= kMostSourceBytes && f.open(QIODevice::ReadOnly | QIODevice::Text))
                text = QString::fromUtf8(f.readAll());
            known = sources_.emplace(line->file, std::move(text)).first;
        }
        if (!known->second) {
            source_file_ = -1;
            source_box_->hide();
            return;
        }
        source_->setPlainText(*known->second);
        source_file_ = line->file;
        const QString file = qs(symbols.files()[static_cast<size_t>(line->file)]);
        source_box_->setTitle(QStringLiteral("Source: %1").arg(QFileInfo(file).fileName()));
        source_box_->setToolTip(file);
        source_box_->show();
    }
    const QTextBlock block =
        source_->document()->findBlockByNumber(static_cast<int>(line->line - 1));
    QTextEdit::ExtraSelection mark;
    // Not the code view's colour of the line at P: one line is P's.
    mark.format.setBackground(QColor(200, 230, 255));
    // The cursor selects no text, so without this property the background would have nothing to
    // cover.
    mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    mark.cursor = QTextCursor(block);
    source_->setExtraSelections({mark});
    // centerCursor() goes by the widget's own cursor, which therefore has to be moved to the line
    // first.
    source_->setTextCursor(mark.cursor);
    source_->centerCursor();
}

bool DebuggerWindow::editable() const {
    return !busy() && m_.state.running == 0;
}

// The one way for the window's fields and its memory table to change the machine. The change runs
// at once, on the live state, and only after the check.
bool DebuggerWindow::edit(const std::function<void(MachineState&)>& change, const QString& done) {
    if (!editable()) {
        say(QStringLiteral("The machine can be changed only while it is stopped"));
        refresh_registers();  // the fields show the machine again
        return false;
    }
    change(m_.state);
    after_command();
    // Said after the refresh, not before: the refresh may notice the changed numbers and clear the
    // status line, and would take this message with it.
    say(done);
    return true;
}

// Checks the typed text for one register and passes the change to edit(). A case that returns is
// finished; one that breaks was refused and falls to the end, where the field gets the register's
// value back.
void DebuggerWindow::edit_register(int which) {
    RegisterLabels& r = *registers_;
    // What is typed is taken now: from here on the field shows the register.
    for (QLineEdit* f : {r.A, r.P, r.W}) f->setModified(false);
    const MachineState& s = m_.state;
    int32_t value = 0;
    switch (which) {
        case kA:
            if (r.A->text() == word_text(s.A)) return;  // nothing typed
            // A is the one register that takes a minus sign: -5 is accepted here, whereas P and W
            // go through parse_octal(), which refuses it.
            if (!parse_signed_octal(r.A->text(), kWordMask, value)) {
                say(QStringLiteral("A takes -7777 to 7777 in octal, not \"%1\"").arg(r.A->text()));
                break;
            }
            edit([value](MachineState& m) { m.A = value; },
                 QStringLiteral("A is %1").arg(word_text(value)));
            return;
        case kP:
            if (r.P->text() == address_text(s.P)) return;
            if (!parse_octal(r.P->text(), kAddressMask, value)) {
                say(QStringLiteral("P takes 0 to 17777 in octal, not \"%1\"").arg(r.P->text()));
                break;
            }
            edit([value](MachineState& m) { m.P = value; },
                 QStringLiteral("P is %1").arg(address_text(value)));
            return;
        case kW:
            if (r.W->text() == word_text(s.W)) return;
            if (!parse_octal(r.W->text(), kWordMask, value)) {
                say(QStringLiteral("W takes 0 to 7777 in octal, not \"%1\"").arg(r.W->text()));
                break;
            }
            edit([value](MachineState& m) { m.W = value; },
                 QStringLiteral("W is %1").arg(word_text(value)));
            return;
        case kCarry:
            // A click has already flipped the box, so this is the new value. If edit() refuses, it
            // sets the box back.
            value = r.carry->isChecked() ? 1 : 0;
            edit([value](MachineState& m) { m.carry = value; },
                 QStringLiteral("carry is %1").arg(value));
            return;
        default:
            value = r.upper_bank->isChecked() ? 1 : 0;
            edit([value](MachineState& m) { m.upper_bank = value; },
                 QStringLiteral("upper_bank is %1").arg(value));
            return;
    }
    refresh_registers();  // refused: the field shows the register again
}

// --- Showing the machine ----------------------------------------------------------------

// The code view scrolls only when P comes within two lines of its edges
// (or leaves it), and then puts P in the middle.
void DebuggerWindow::follow_p() {
    constexpr int kContext = 2;
    const int32_t p = m_.state.P;
    // A value outside memory has no row to scroll to.
    if (p < 0 || p >= kMemoryWords) return;
    // rowAt() gives -1 where no row lies at that height, and the view is then scrolled in any
    // case. With rows 100 to 119 in view, P from 102 to 117 leaves it alone, while 101 or 118
    // centres it. At the very first and last row of memory there is nothing further to show, so
    // nearness does not count there.
    const int first = code_->rowAt(0);
    const int last = code_->rowAt(code_->viewport()->height() - 1);
    const bool near_top = p < first + kContext && first > 0;
    const bool near_bottom = p > last - kContext && last < kMemoryWords - 1;
    if (first >= 0 && last >= 0 && p >= first && p <= last && !near_top && !near_bottom) return;
    code_->scrollTo(code_model_->index(p, CodeModel::kAddress),
                    QAbstractItemView::PositionAtCenter);
}

void DebuggerWindow::refresh_registers() {
    const MachineState& s = m_.state;
    RegisterLabels& r = *registers_;
    // A field being typed into keeps what is typed while the machine stands.
    const bool keep_typing = s.running == 0 && !busy();
    const auto show = [keep_typing](QLineEdit* field, const QString& text) {
        // Typed text is kept only if the field has the keyboard, was modified and the machine
        // stands. A run overwrites it, because the register may change under it. setText() also
        // clears the modified mark.
        if (!(keep_typing && field->hasFocus() && field->isModified())) field->setText(text);
    };
    show(r.A, word_text(s.A));
    show(r.P, address_text(s.P));
    show(r.W, word_text(s.W));
    r.carry->setChecked(s.carry != 0);
    r.upper_bank->setChecked(s.upper_bank != 0);
    r.running->setText(flag_text(s.running));
    r.count->setText(QStringLiteral("%L1").arg(m_.debugger.instructions_executed()));
}

// A snapshot used in two ways: say() keeps one to know when its message is out of date, and
// refresh() one to see what to redraw. The values are given by position, so their order must match
// the fields of Numbers.
DebuggerWindow::Numbers DebuggerWindow::numbers_now() const {
    const MachineState& s = m_.state;
    return {s.A,
            s.P,
            s.W,
            s.carry,
            s.upper_bank,
            s.running,
            m_.debugger.instructions_executed(),
            s.run_in_progress};
}

// Compares everything with what was last shown and redraws only the parts that differ, which is
// what makes it cheap enough for the timer. Commands call it too, so it must give the right result
// however often and at whatever moment it runs.
void DebuggerWindow::refresh() {
    const MachineState& s = m_.state;
    const Debugger& d = m_.debugger;
    Shown& was = *shown_;

    follow_status();
    const Numbers now = numbers_now();
    const size_t history_size = d.history_size();
    const bool numbers_changed = now != was.numbers;
    const bool p_moved = now.P != was.numbers.P;
    const int32_t now_busy = busy() ? 1 : 0;
    const bool history_changed =
        now.count != was.numbers.count || history_size != was.history_size || now_busy != was.busy;
    // The whole of memory is compared with a copy. That finds changes from a run, an edit or a
    // step back without any of them having to report it.
    const bool memory_changed = s.main_memory != was.memory;
    std::vector<Breakpoint> breakpoints = d.breakpoints();
    const bool breakpoints_changed = !same_breakpoints(breakpoints, was.breakpoints);

    // These are stored before the redrawing, as their differences are already held in the flags
    // above. busy, stands and editable are still to be compared below, so each is stored only
    // there.
    was.numbers = now;
    was.history_size = history_size;
    if (memory_changed) was.memory = s.main_memory;
    was.breakpoints = std::move(breakpoints);
    // The code model draws from its own list, so it needs the new one before changed() makes the
    // view ask.
    if (breakpoints_changed) code_model_->set_breakpoints(was.breakpoints);

    if (numbers_changed) refresh_registers();
    if (p_moved || memory_changed || breakpoints_changed) code_model_->changed();
    if (memory_changed) memory_model_->changed();
    if (history_changed) {
        // The list is emptied when the machine becomes busy and filled again when it is done. The
        // newest entry is at the bottom, hence the scrolling.
        history_model_->changed(now_busy == 1);
        history_->scrollToBottom();
    }
    // Called each time, because a counted hit sets none of the flags above; the model compares for
    // itself and stays quiet if nothing differs.
    points_model_->reread();
    // Stricter than not being busy: the state's own `running` flag must be down as well before the
    // call stack is read.
    const bool stands = now_busy == 0 && s.running == 0;
    if (p_moved || memory_changed || now_busy != was.busy || stands != was.stands) {
        frames_model_->reread(!stands);
        was.stands = stands;
    }
    const int32_t now_editable = editable() ? 1 : 0;
    if (now_busy != was.busy) {
        was.busy = now_busy;
        // Stop and the map button are not in this list and stay usable during a run.
        for (QPushButton* b : commands_) b->setEnabled(now_busy == 0);
        history_memory_->setEnabled(now_busy == 0);
    }
    if (now_editable != was.editable) {
        was.editable = now_editable;
        for (QWidget* f : register_fields_) f->setEnabled(now_editable == 1);
    }
    // Shows a size that was set elsewhere. The test also keeps a half-typed number alive, since
    // the box's value does not change before the editing ends.
    if (history_memory_->value() != history_megabytes(d))
        history_memory_->setValue(history_megabytes(d));
    // Only a move of P scrolls the views, so a user who has scrolled away to read is not pulled
    // back at each tick of the timer.
    if (p_moved) {
        follow_p();
        show_source();
    }
    pace_timer();
}

void DebuggerWindow::pace_timer() {
    if (!isVisible()) return;
    const int interval = busy() || m_.state.running == 1 ? kRunningRefreshMs : kRestingRefreshMs;
    // start() begins the interval anew, so a timer already running at the right pace is left
    // alone; otherwise frequent refreshes could keep putting off the next tick.
    if (!timer_->isActive() || timer_->interval() != interval) timer_->start(interval);
}

}  // namespace h112
