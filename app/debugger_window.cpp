#include "app/debugger_window.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <string>

#include "app/machine.h"
#include "asm/disassembler.h"
#include "asm/instruction_table.h"
#include "cpu/instructions.h"
#include "panel/controls.h"
#include "panel/front_panel.h"
#include "panel/lamps.h"

namespace h112 {

namespace {

// While the machine runs the window reads it again at most 30 times a
// second; at rest, often enough to follow what the panel does.
constexpr int kRunningRefreshMs = 34;
constexpr int kRestingRefreshMs = 100;
// The newest entries of the history that the list shows.
constexpr int kHistoryShown = 1000;
constexpr size_t kMegabyte = size_t{1} << 20;
constexpr int kMostHistoryMegabytes = 1 << 16;

int history_megabytes(const Debugger& d) {
    return d.history_on() ? static_cast<int>(d.history_memory() / kMegabyte) : 0;
}

const QColor kCurrentLine(255, 224, 138);
const QColor kBreakpointMark(204, 0, 0);

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QString address_text(int32_t address) {
    return qs(octal_digits(address, 5));
}

QString word_text(int32_t word) {
    return word >= 0 && word <= kWordMask ? qs(octal_digits(word, 4)) : qs(octal(word));
}

QString flag_text(int32_t flag) {
    return QString::number(flag);
}

// Octal digits only, and at most `limit`.
bool parse_octal(const QString& typed, int32_t limit, int32_t& value) {
    const QString text = typed.trimmed();
    if (text.isEmpty() || text.size() > 6) return false;
    int32_t v = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('7')) return false;
        v = v * 8 + (c.unicode() - '0');
    }
    if (v > limit) return false;
    value = v;
    return true;
}

QIcon breakpoint_icon() {
    QPixmap dot(12, 12);
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBreakpointMark);
    p.drawEllipse(1, 1, 10, 10);
    return QIcon(dot);
}

// One row per word of memory, for the code and the memory view.
class MemoryRows : public QAbstractTableModel {
  public:
    explicit MemoryRows(Machine& m) : m_(m) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : kMemoryWords;
    }
    // Every row may have changed.
    void changed() { emit dataChanged(index(0, 0), index(kMemoryWords - 1, columnCount() - 1)); }

  protected:
    Machine& m_;
};

// The line at P shows as such whether or not it is the line chosen.
class CodeDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        if (index.data(Qt::BackgroundRole).isValid()) o.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, o, index);
    }
};

}  // namespace

// The code view: the margin with the breakpoints, address, word and
// instruction; the line at P highlighted.
class CodeModel final : public MemoryRows {
  public:
    static constexpr int kMargin = 0, kAddress = 1, kWord = 2, kInstruction = 3;

    explicit CodeModel(Machine& m) : MemoryRows(m), mark_(breakpoint_icon()) {}
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 4;
    }
    QVariant data(const QModelIndex& i, int role) const override {
        const int32_t address = i.row();
        const int32_t word = word_at(m_.state.main_memory, address);
        switch (role) {
            case Qt::DisplayRole:
                switch (i.column()) {
                    case kAddress: return address_text(address);
                    case kWord: return word_text(word);
                    case kInstruction: return qs(instruction_text(word, address));
                    default: return {};
                }
            case Qt::DecorationRole:
                if (i.column() == kMargin && m_.debugger.has_breakpoint(address)) return mark_;
                return {};
            case Qt::BackgroundRole:
                if (address == m_.state.P) return QBrush(kCurrentLine);
                return {};
            default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        static const char* const kTitles[] = {"", "Address", "Word", "Instruction"};
        return QString::fromLatin1(kTitles[section]);
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        // The margin takes clicks, but is no line to run to.
        if (i.column() == kMargin) return Qt::ItemIsEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

  private:
    QIcon mark_;
};

// The memory view: address, word and instruction; the word is edited in
// place, in octal, while the machine is stopped.
class MemoryModel final : public MemoryRows {
  public:
    static constexpr int kAddress = 0, kWord = 1, kInstruction = 2;

    MemoryModel(Machine& m, std::function<bool()> editable, std::function<void(QString)> say,
                std::function<void()> edited)
        : MemoryRows(m),
          editable_(std::move(editable)),
          say_(std::move(say)),
          edited_(std::move(edited)) {}
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 3;
    }
    QVariant data(const QModelIndex& i, int role) const override {
        const int32_t address = i.row();
        const int32_t word = word_at(m_.state.main_memory, address);
        if (role == Qt::EditRole && i.column() == kWord) return word_text(word);
        if (role != Qt::DisplayRole) return {};
        switch (i.column()) {
            case kAddress: return address_text(address);
            case kWord: return word_text(word);
            default: return qs(instruction_text(word, address));
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        static const char* const kTitles[] = {"Address", "Word", "Instruction"};
        return QString::fromLatin1(kTitles[section]);
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (i.column() == kWord && editable_()) f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex& i, const QVariant& value, int role) override {
        if (role != Qt::EditRole || i.column() != kWord) return false;
        if (!editable_()) {
            say_(QStringLiteral("Memory can be changed only while the machine is stopped"));
            return false;
        }
        int32_t word = 0;
        if (!parse_octal(value.toString(), kWordMask, word)) {
            say_(QStringLiteral("Not a word of 0 to 7777 in octal: \"%1\"").arg(value.toString()));
            return false;
        }
        m_.state.main_memory[static_cast<size_t>(i.row())] = word;
        emit dataChanged(index(i.row(), 0), index(i.row(), kInstruction));
        say_(QStringLiteral("%1 holds %2").arg(address_text(i.row()), word_text(word)));
        edited_();
        return true;
    }

  private:
    std::function<bool()> editable_;
    std::function<void(QString)> say_;
    std::function<void()> edited_;
};

// The newest entries of the history, the oldest of them first: where each
// instruction was fetched, what it was, and A, carry and the bank after it.
class HistoryModel final : public QAbstractTableModel {
  public:
    explicit HistoryModel(Debugger& d) : d_(d) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 6;
    }
    QVariant data(const QModelIndex& i, int role) const override {
        if (role != Qt::DisplayRole) return {};
        const HistoryEntry e = d_.history_entry(first_ + static_cast<size_t>(i.row()));
        switch (i.column()) {
            case 0: return address_text(e.address);
            case 1: return word_text(e.word);
            case 2: return qs(instruction_text(e.word, e.address));
            case 3: return word_text(e.A);
            case 4: return flag_text(e.carry);
            default: return flag_text(e.upper_bank);
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        static const char* const kTitles[] = {"Address", "Word",  "Instruction",
                                              "A",       "carry", "bank"};
        return QString::fromLatin1(kTitles[section]);
    }
    void changed(bool running) {
        beginResetModel();
        // Rebuilt by replay once the machine stands still.
        const size_t size = running ? 0 : d_.history_size();
        const size_t shown = std::min(size, static_cast<size_t>(kHistoryShown));
        first_ = size - shown;
        rows_ = static_cast<int>(shown);
        endResetModel();
    }

  private:
    Debugger& d_;
    size_t first_ = 0;
    int rows_ = 0;
};

struct DebuggerWindow::RegisterLabels {
    QLabel* A;
    QLabel* P;
    QLabel* W;
    QLabel* carry;
    QLabel* upper_bank;
    QLabel* running;
    QLabel* count;
};

namespace {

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
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const bool flag = title == QLatin1String("carry") || title == QLatin1String("bank");
        const int text = title == QLatin1String("Instruction") ? instruction : flag ? 0 : number;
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

// A label whose Alt key gives `field` the keyboard.
QLabel* buddy_label(const QString& text, QWidget* field, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(field);
    return label;
}

QLabel* register_label(QGridLayout* grid, int row, int column, const QString& name,
                       QWidget* parent) {
    grid->addWidget(new QLabel(name, parent), row, column * 2);
    auto* value = new QLabel(parent);
    value->setObjectName(name);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(value, row, column * 2 + 1);
    return value;
}

bool same_breakpoints(const std::vector<Breakpoint>& a, const std::vector<Breakpoint>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Breakpoint& x, const Breakpoint& y) {
                          return x.address == y.address && x.ignore_count == y.ignore_count;
                      });
}

bool same_watchpoints(const std::vector<Watchpoint>& a, const std::vector<Watchpoint>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Watchpoint& x, const Watchpoint& y) {
                          return x.address == y.address && x.on_read == y.on_read &&
                                 x.ignore_count == y.ignore_count;
                      });
}

}  // namespace

DebuggerWindow::DebuggerWindow(Machine& m)
    : QWidget(nullptr, Qt::Window),
      m_(m),
      code_model_(std::make_unique<CodeModel>(m)),
      memory_model_(std::make_unique<MemoryModel>(
          m, [this] { return !busy() && m_.state.running == 0; },
          [this](const QString& text) { say(text); }, [this] { refresh(); })),
      history_model_(std::make_unique<HistoryModel>(m.debugger)),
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
    const Command kCommands[] = {
        {"Step", "step", QKeySequence(Qt::Key_F10), &DebuggerWindow::step},
        {"Step back", "step_back", QKeySequence(Qt::SHIFT | Qt::Key_F10),
         &DebuggerWindow::step_back},
        {"Run to cursor", "run_to_cursor", QKeySequence(), &DebuggerWindow::run_to_cursor},
        {"Continue", "continue", QKeySequence(Qt::Key_F5), &DebuggerWindow::continue_run},
        {"Reverse continue", "reverse_continue", QKeySequence(Qt::SHIFT | Qt::Key_F5),
         &DebuggerWindow::reverse_continue},
        {"Stop", "stop", QKeySequence(), &DebuggerWindow::stop},
    };
    int n = 0;
    for (const Command& c : kCommands) {
        auto* b = command_button(QString::fromLatin1(c.label), QString::fromLatin1(c.name),
                                 c.keys.toString(QKeySequence::NativeText), this);
        const auto action = c.action;
        connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        if (!c.keys.isEmpty()) {
            auto* shortcut = new QShortcut(c.keys, this);
            connect(shortcut, &QShortcut::activated, this, [this, action] { (this->*action)(); });
        }
        // Stop stays enabled: it is what ends a run.
        if (action != &DebuggerWindow::stop) commands_.push_back(b);
        commands->addWidget(b, n / 3, n % 3);
        ++n;
    }

    // The registers.
    auto* registers = new QGroupBox(QStringLiteral("Registers"), this);
    auto* grid = new QGridLayout(registers);
    registers_->A = register_label(grid, 0, 0, QStringLiteral("A"), registers);
    registers_->P = register_label(grid, 0, 1, QStringLiteral("P"), registers);
    registers_->W = register_label(grid, 0, 2, QStringLiteral("W"), registers);
    registers_->carry = register_label(grid, 1, 0, QStringLiteral("carry"), registers);
    registers_->upper_bank = register_label(grid, 1, 1, QStringLiteral("upper_bank"), registers);
    registers_->running = register_label(grid, 1, 2, QStringLiteral("running"), registers);
    registers_->count = register_label(grid, 2, 0, QStringLiteral("instructions"), registers);
    grid->setColumnStretch(5, 1);

    // The code around P.
    code_ = table_view(code_model_.get(), "code", this);
    code_->setColumnWidth(CodeModel::kMargin, code_->verticalHeader()->defaultSectionSize() + 4);
    code_->setIconSize(QSize(12, 12));
    code_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    code_->setItemDelegate(new CodeDelegate(code_));
    code_->viewport()->installEventFilter(this);

    // All of memory.
    auto* memory_box = new QGroupBox(QStringLiteral("Memory"), this);
    auto* memory_layout = new QVBoxLayout(memory_box);
    auto* go_to_row = new QHBoxLayout;
    go_to_ = address_field("go_to", memory_box);
    connect(go_to_, &QLineEdit::returnPressed, this, [this] { go_to_address(); });
    go_to_row->addWidget(buddy_label(QStringLiteral("&Go to"), go_to_, memory_box));
    go_to_row->addWidget(go_to_);
    memory_layout->addLayout(go_to_row);
    memory_ = table_view(memory_model_.get(), "memory", memory_box);
    memory_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    memory_layout->addWidget(memory_);

    // The history.
    auto* history_box = new QGroupBox(QStringLiteral("History"), this);
    auto* history_layout = new QVBoxLayout(history_box);
    auto* keep_row = new QHBoxLayout;
    history_memory_ = new QSpinBox(history_box);
    keep_row->addWidget(buddy_label(QStringLiteral("&Keep up to"), history_memory_, history_box));
    history_memory_->setObjectName(QStringLiteral("history_memory"));
    history_memory_->setRange(0, kMostHistoryMegabytes);
    history_memory_->setGroupSeparatorShown(true);
    history_memory_->setKeyboardTracking(false);
    history_memory_->setValue(history_megabytes(m_.debugger));
    connect(history_memory_, &QSpinBox::valueChanged, this, [this](int megabytes) {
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
    keep_row->addWidget(new QLabel(QStringLiteral("MB of history (0: none)"), history_box));
    keep_row->addStretch(1);
    history_layout->addLayout(keep_row);
    history_ = table_view(history_model_.get(), "history", history_box);
    history_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    history_layout->addWidget(history_);

    // The watchpoints.
    auto* watch_box = new QGroupBox(QStringLiteral("Watchpoints"), this);
    auto* watch_layout = new QVBoxLayout(watch_box);
    watchpoints_ = new QListWidget(watch_box);
    watchpoints_->setObjectName(QStringLiteral("watchpoints"));
    watchpoints_->setMaximumHeight(watchpoints_->fontMetrics().height() * 4);
    watch_layout->addWidget(watchpoints_);
    auto* watch_row = new QHBoxLayout;
    watch_address_ = address_field("watch_address", watch_box);
    connect(watch_address_, &QLineEdit::returnPressed, this, [this] { add_watchpoint(); });
    watch_row->addWidget(buddy_label(QStringLiteral("&Watch"), watch_address_, watch_box));
    watch_reads_ = new QCheckBox(QStringLiteral("reads too"), watch_box);
    watch_reads_->setObjectName(QStringLiteral("watch_reads"));
    auto* add_button =
        command_button(QStringLiteral("Add"), QStringLiteral("add_watchpoint"), {}, this);
    auto* remove_button =
        command_button(QStringLiteral("Remove"), QStringLiteral("remove_watchpoint"), {}, this);
    connect(add_button, &QPushButton::clicked, this, [this] { add_watchpoint(); });
    connect(remove_button, &QPushButton::clicked, this, [this] { remove_watchpoint(); });
    watch_row->addWidget(watch_address_);
    watch_row->addWidget(watch_reads_);
    watch_row->addWidget(add_button);
    watch_row->addWidget(remove_button);
    watch_layout->addLayout(watch_row);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setFrameShape(QFrame::StyledPanel);
    status_->setFrameShadow(QFrame::Sunken);

    auto* views = new QSplitter(Qt::Vertical, this);
    views->setChildrenCollapsible(false);
    views->addWidget(code_);
    views->addWidget(memory_box);
    views->addWidget(history_box);
    views->addWidget(watch_box);
    views->setStretchFactor(0, 4);
    views->setStretchFactor(1, 2);
    views->setStretchFactor(2, 2);
    views->setStretchFactor(3, 0);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(commands);
    layout->addWidget(registers);
    layout->addWidget(views, 1);
    layout->addWidget(status_);

    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { refresh(); });

    // At the left of the screen, beside the machine's windows.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    resize(std::min(440, area.width()), std::min(940, area.height() - 60));
    move(area.topLeft());
}

DebuggerWindow::~DebuggerWindow() = default;

void DebuggerWindow::open(bool take_keyboard) {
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
    refresh();
    follow_p();
}

void DebuggerWindow::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    timer_->stop();
}

// A click in the code view's margin sets or clears the breakpoint of its
// line, and moves no cursor.
bool DebuggerWindow::eventFilter(QObject* watched, QEvent* e) {
    const bool press =
        e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
    if (watched == code_->viewport() && press) {
        const auto* click = static_cast<QMouseEvent*>(e);
        const QModelIndex at = code_->indexAt(click->position().toPoint());
        if (click->button() == Qt::LeftButton && at.isValid() &&
            at.column() == CodeModel::kMargin) {
            toggle_breakpoint(at.row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

QString DebuggerWindow::status() const {
    return status_->text();
}

void DebuggerWindow::say(const QString& text) {
    status_->setText(text);
}

// --- The commands -------------------------------------------------------------------

bool DebuggerWindow::busy() const {
    return m_.state.run_in_progress == 1 || m_.panel.step_in_progress == 1 ||
           command_in_progress_ == 1;
}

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
    run(-1);
}

void DebuggerWindow::run_to_cursor() {
    const QModelIndex cursor = code_->currentIndex();
    if (!cursor.isValid() || cursor.column() == CodeModel::kMargin) {
        say(QStringLiteral("Choose a line of the code to run to first"));
        return;
    }
    run(cursor.row());
}

void DebuggerWindow::run(int32_t to) {
    if (refuse_while_busy()) return;
    Debugger& d = m_.debugger;
    const bool temporary = to >= 0 && !d.has_breakpoint(to);
    if (temporary) d.set_breakpoint(to);
    command_in_progress_ = 1;
    say(to >= 0 ? QStringLiteral("Running to %1").arg(address_text(to))
                : QStringLiteral("Running"));
    refresh();
    const DebugStop stop = d.run();
    command_in_progress_ = 0;
    if (temporary) d.clear_breakpoint(to);
    report_stop(stop);
    after_command();
}

void DebuggerWindow::reverse_continue() {
    if (refuse_while_busy()) return;
    if (m_.debugger.history_size() == 0) {
        say_nothing_recorded();
        return;
    }
    report_stop(m_.debugger.reverse_continue());
    after_command();
}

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
        case DebugStop::NotInSubroutine: say(QStringLiteral("Not in a subroutine")); break;
        case DebugStop::None:
            // HLT is the word 0, and the instruction executed last stays in W.
            say(m_.state.W == kHLT ? QStringLiteral("Halted; P is %1").arg(at)
                                   : QStringLiteral("Stopped at %1").arg(at));
            break;
    }
}

void DebuggerWindow::after_command() {
    refresh_lamps(m_.panel);
    refresh();
}

// --- Breakpoints, watchpoints, memory -------------------------------------------------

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

void DebuggerWindow::add_watchpoint() {
    int32_t address = 0;
    if (!parse_octal(watch_address_->text(), kAddressMask, address)) {
        say(QStringLiteral("Not an address of 0 to 17777 in octal: \"%1\"")
                .arg(watch_address_->text()));
        return;
    }
    m_.debugger.set_watchpoint(address, watch_reads_->isChecked());
    watch_address_->clear();
    say(QStringLiteral("Watching %1").arg(address_text(address)));
    refresh();
}

void DebuggerWindow::remove_watchpoint() {
    const QListWidgetItem* item = watchpoints_->currentItem();
    if (item == nullptr) {
        say(QStringLiteral("Choose a watchpoint to remove first"));
        return;
    }
    const int32_t address = item->data(Qt::UserRole).toInt();
    m_.debugger.clear_watchpoint(address);
    say(QStringLiteral("No longer watching %1").arg(address_text(address)));
    refresh();
}

void DebuggerWindow::go_to_address() {
    int32_t address = 0;
    if (!parse_octal(go_to_->text(), kAddressMask, address)) {
        say(QStringLiteral("Not an address of 0 to 17777 in octal: \"%1\"").arg(go_to_->text()));
        return;
    }
    const QModelIndex at = memory_model_->index(address, MemoryModel::kWord);
    memory_->scrollTo(at, QAbstractItemView::PositionAtTop);
    memory_->setCurrentIndex(at);
}

// --- Showing the machine ----------------------------------------------------------------

// The code view scrolls only when P comes within two lines of its edges
// (or leaves it), and then puts P in the middle.
void DebuggerWindow::follow_p() {
    constexpr int kContext = 2;
    const int32_t p = m_.state.P;
    if (p < 0 || p >= kMemoryWords) return;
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
    registers_->A->setText(word_text(s.A));
    registers_->P->setText(address_text(s.P));
    registers_->W->setText(word_text(s.W));
    registers_->carry->setText(flag_text(s.carry));
    registers_->upper_bank->setText(flag_text(s.upper_bank));
    registers_->running->setText(flag_text(s.running));
    registers_->count->setText(QStringLiteral("%L1").arg(m_.debugger.instructions_executed()));
}

void DebuggerWindow::refresh_watchpoints() {
    watchpoints_->clear();
    for (const Watchpoint& w : shown_->watchpoints) {
        auto* item = new QListWidgetItem(
            address_text(w.address) +
                (w.on_read ? QStringLiteral("  written or read") : QStringLiteral("  written")),
            watchpoints_);
        item->setData(Qt::UserRole, w.address);
    }
}

void DebuggerWindow::refresh() {
    const MachineState& s = m_.state;
    const Debugger& d = m_.debugger;
    Shown& was = *shown_;

    const Numbers now{s.A,
                      s.P,
                      s.W,
                      s.carry,
                      s.upper_bank,
                      s.running,
                      d.instructions_executed(),
                      d.history_size()};
    const bool numbers_changed = now != was.numbers;
    const bool p_moved = now.P != was.numbers.P;
    const int32_t now_busy = busy() ? 1 : 0;
    const bool history_changed = now.count != was.numbers.count ||
                                 now.history_size != was.numbers.history_size ||
                                 now_busy != was.busy;
    const bool memory_changed = s.main_memory != was.memory;
    std::vector<Breakpoint> breakpoints = d.breakpoints();
    const bool breakpoints_changed = !same_breakpoints(breakpoints, was.breakpoints);
    std::vector<Watchpoint> watchpoints = d.watchpoints();
    const bool watchpoints_changed = !same_watchpoints(watchpoints, was.watchpoints);

    was.numbers = now;
    if (memory_changed) was.memory = s.main_memory;
    was.breakpoints = std::move(breakpoints);
    was.watchpoints = std::move(watchpoints);

    if (numbers_changed) refresh_registers();
    if (p_moved || memory_changed || breakpoints_changed) code_model_->changed();
    if (memory_changed) memory_model_->changed();
    if (history_changed) {
        history_model_->changed(now_busy == 1);
        history_->scrollToBottom();
    }
    if (watchpoints_changed) refresh_watchpoints();
    if (now_busy != was.busy) {
        was.busy = now_busy;
        for (QPushButton* b : commands_) b->setEnabled(now_busy == 0);
        history_memory_->setEnabled(now_busy == 0);
    }
    if (history_memory_->value() != history_megabytes(d))
        history_memory_->setValue(history_megabytes(d));
    if (p_moved) follow_p();
    pace_timer();
}

void DebuggerWindow::pace_timer() {
    if (!isVisible()) return;
    const int interval = busy() || m_.state.running == 1 ? kRunningRefreshMs : kRestingRefreshMs;
    if (!timer_->isActive() || timer_->interval() != interval) timer_->start(interval);
}

}  // namespace h112
