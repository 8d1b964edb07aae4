/*
 * Supplies the texts, icons and colours of the debugger's code, memory and history tables, with
 * the octal parsing and formatting they share. The code and memory models keep no copy of memory:
 * a row number is an address, and data() reads the machine's state when a view asks, so a view
 * shows a change only once it has been told to ask again. An edited word goes from setData()
 * through the octal parser to a function given by the owner, which may refuse it. The history
 * model fixes its range of entries in changed() and reads each by its row.
 */
#include "app/debugger_models.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <algorithm>
#include <utility>

#include "app/machine.h"
#include "asm/disassembler.h"
#include "asm/instruction_table.h"

namespace h112 {

namespace {

// The newest entries of the history that the list shows.
constexpr int kHistoryShown = 1000;

const QColor kCurrentLine(255, 224, 138);
const QColor kBreakpointMark(204, 0, 0);
const QColor kBreakpointOff(150, 150, 150);

// A filled red dot; a grey ring for a breakpoint switched off.
QIcon breakpoint_icon(bool enabled) {
    QPixmap dot(12, 12);
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    if (enabled) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBreakpointMark);
    } else {
        p.setPen(QPen(kBreakpointOff, 2));
        p.setBrush(Qt::NoBrush);
    }
    // The circle keeps a pixel free on each side, which leaves room for the outer half of the
    // ring's two-pixel pen.
    p.drawEllipse(1, 1, 10, 10);
    return QIcon(dot);
}

}  // namespace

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

ProgramNames::ProgramNames(ProgramSymbols symbols)
    : symbols_(std::move(symbols)), pool_(kMemoryWords, false) {
    // Reads symbols_ because the parameter has been moved from by now. Each address indexes pool_
    // directly, so it must lie within 0 to kMemoryWords - 1.
    for (const MapWord& w : symbols_.map().words)
        if (w.kind == WordKind::Literal || w.kind == WordKind::Link)
            pool_[static_cast<size_t>(w.address)] = true;
}

QString ProgramNames::label(int32_t address) const {
    const std::string* name = symbols_.label_at(address);
    return name != nullptr ? qs(*name) : QString();
}

QString ProgramNames::instruction(int32_t word, int32_t address, const Memory& memory) const {
    const auto d = decode(word, address);
    if (!d) return word_text(word);
    if (symbols_.empty() || d->mnemonic->operand != OperandKind::Address)
        return qs(instruction_text(word, address));
    std::string operand;
    const int32_t target = d->operand;
    // A pool word is shown by what it holds in memory now, so the text follows a program that
    // changes its own literal. Only a value that can be an address is looked up by name; a
    // negative or larger one goes straight to octal.
    if (pool_[static_cast<size_t>(target)]) {
        const int32_t held = word_at(memory, target);
        const std::string name = held >= 0 && held <= kAddressMask ? symbols_.name_of(held) : "";
        operand = "(" + (name.empty() ? octal(held) : name) + ")";
    } else {
        operand = symbols_.name_of(target);
        if (operand.empty()) operand = octal(target);
    }
    return qs(std::string(d->mnemonic->name) + (d->indirect ? " I " : " ") + operand);
}

// Builds the number digit by digit and writes `value` only on success. Six digits give at most
// 777777 octal, 262143, so v cannot overflow before the limit is tested. Typed 0200 runs through
// 0, 2, 16 and 128.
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

bool parse_signed_octal(const QString& typed, int32_t limit, int32_t& value) {
    const QString text = typed.trimmed();
    const bool negative = text.startsWith(QLatin1Char('-'));
    int32_t magnitude = 0;
    // The limit applies to the magnitude: with a limit of 7777, -5 is taken and -10000 refused. A
    // second minus sign fails as a non-digit.
    if (!parse_octal(negative ? text.mid(1) : text, limit, magnitude)) return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

// --- The code view ----------------------------------------------------------------------

CodeModel::CodeModel(Machine& m, const ProgramNames& names)
    : MemoryRows(m), names_(names), mark_(breakpoint_icon(true)), off_(breakpoint_icon(false)) {}

// The list must be sorted by address, since data() does a binary search in it. Nothing is
// signalled here: the caller follows up with changed().
void CodeModel::set_breakpoints(const std::vector<Breakpoint>& breakpoints) {
    breakpoints_ = breakpoints;
}

QVariant CodeModel::data(const QModelIndex& i, int role) const {
    const int32_t address = i.row();
    const int32_t word = word_at(m_.state.main_memory, address);
    switch (role) {
        case Qt::DisplayRole:
            switch (i.column()) {
                case kAddress: return address_text(address);
                case kWord: return word_text(word);
                case kLabel: return names_.label(address);
                case kInstruction: return names_.instruction(word, address, m_.state.main_memory);
                default: return {};
            }
        case Qt::DecorationRole:
            if (i.column() == kMargin) {
                // This finds the first breakpoint at or after the row, so the address still has to
                // be compared: with breakpoints at 0200 and 0300, row 0250 finds 0300 and gets no
                // icon.
                const auto b =
                    std::lower_bound(breakpoints_.begin(), breakpoints_.end(), address,
                                     [](const Breakpoint& x, int32_t a) { return x.address < a; });
                if (b != breakpoints_.end() && b->address == address)
                    return b->enabled ? mark_ : off_;
            }
            return {};
        case Qt::BackgroundRole:
            // CodeDelegate asks for this role too, and takes a valid answer to mean the line at P.
            if (address == m_.state.P) return QBrush(kCurrentLine);
            return {};
        default: return {};
    }
}

QVariant CodeModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kTitles[] = {"", "Address", "Word", "Label", "Instruction"};
    return QString::fromLatin1(kTitles[section]);
}

Qt::ItemFlags CodeModel::flags(const QModelIndex& i) const {
    // The margin takes clicks, but is no line to run to.
    if (i.column() == kMargin) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// --- The memory view ----------------------------------------------------------------------

QVariant MemoryModel::data(const QModelIndex& i, int role) const {
    const int32_t address = i.row();
    const int32_t word = word_at(m_.state.main_memory, address);
    if (role == Qt::EditRole && i.column() == kWord) return word_text(word);
    if (role != Qt::DisplayRole) return {};
    switch (i.column()) {
        case kAddress: return address_text(address);
        case kWord: return word_text(word);
        default: return names_.instruction(word, address, m_.state.main_memory);
    }
}

QVariant MemoryModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kTitles[] = {"Address", "Word", "Instruction"};
    return QString::fromLatin1(kTitles[section]);
}

Qt::ItemFlags MemoryModel::flags(const QModelIndex& i) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The owner is asked at each call, so the words stop being editable as soon as a run starts,
    // without a signal from the model.
    if (i.column() == kWord && editable_()) f |= Qt::ItemIsEditable;
    return f;
}

bool MemoryModel::setData(const QModelIndex& i, const QVariant& value, int role) {
    if (role != Qt::EditRole || i.column() != kWord) return false;
    int32_t word = 0;
    if (!parse_octal(value.toString(), kWordMask, word)) {
        say_(QStringLiteral("Not a word of 0 to 7777 in octal: \"%1\"").arg(value.toString()));
        return false;
    }
    const int32_t address = i.row();
    const bool done = edit_(
        [address, word](MachineState& s) { s.main_memory[static_cast<size_t>(address)] = word; },
        QStringLiteral("%1 holds %2").arg(address_text(address), word_text(word)));
    // The instruction is derived from the word, so the whole row is redrawn. Other rows may quote
    // this word as a literal; the window's refresh redraws those when it finds memory changed.
    if (done) emit dataChanged(index(address, 0), index(address, kInstruction));
    return done;
}

// --- The history ----------------------------------------------------------------------------

QVariant HistoryModel::data(const QModelIndex& i, int role) const {
    if (role != Qt::DisplayRole) return {};
    const HistoryEntry e = m_.debugger.history_entry(first_ + static_cast<size_t>(i.row()));
    switch (i.column()) {
        case 0: return address_text(e.address);
        case 1: return word_text(e.word);
        // The word is the recorded one, but a pool operand is read from memory as it is now.
        case 2: return names_.instruction(e.word, e.address, m_.state.main_memory);
        case 3: return word_text(e.A);
        case 4: return flag_text(e.carry);
        default: return flag_text(e.upper_bank);
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kTitles[] = {"Address", "Word", "Instruction", "A", "carry", "bank"};
    return QString::fromLatin1(kTitles[section]);
}

// Picks the tail of the history: of 2500 entries, 1000 are shown and first_ is 1500, so row 0 is
// entry 1500. The number of rows can change, hence the model reset around both fields.
void HistoryModel::changed(bool running) {
    beginResetModel();
    const size_t size = running ? 0 : m_.debugger.history_size();
    const size_t shown = std::min(size, static_cast<size_t>(kHistoryShown));
    first_ = size - shown;
    rows_ = static_cast<int>(shown);
    endResetModel();
}

}  // namespace h112
