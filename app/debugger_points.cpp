/*
 * Shows the debugger's breakpoints and watchpoints as one editable list, and its call stack as
 * another. Both models work on copies taken by reread(), and the rows refer to those copies, not
 * to the debugger's own lists. An edit checks the typed text, changes a copy of the point, gives
 * it back to the debugger and rereads, so the list shows what the debugger really holds. The
 * outcome, or the reason for a refusal, goes out through the `say` function.
 */
#include "app/debugger_points.h"

#include <memory>
#include <string>
#include <utility>

#include "app/debugger_models.h"
#include "app/machine.h"
#include "debug/condition.h"

namespace h112 {

namespace {

QString condition_text(const std::shared_ptr<const Condition>& c) {
    return c ? qs(c->text()) : QString();
}

// Conditions are compared as pointers, not by their text: one parsed again from the same text
// counts as a change. The hits are compared too, so a counted hit makes the list redraw.
bool same(const Breakpoint& x, const Breakpoint& y) {
    return x.address == y.address && x.condition == y.condition && x.hit_target == y.hit_target &&
           x.hits == y.hits && x.enabled == y.enabled;
}

bool same(const Watchpoint& x, const Watchpoint& y) {
    return x.address == y.address && x.last == y.last && x.on_read == y.on_read &&
           x.condition == y.condition && x.hit_target == y.hit_target && x.hits == y.hits &&
           x.enabled == y.enabled;
}

template <class T>
bool same_list(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

// A count typed into the list: decimal digits, at least `least`.
bool parse_count(const QString& typed, int64_t least, int64_t& value) {
    // The conversion fails on empty text, on stray characters and on a number too large for 64
    // bits; `value` is then left alone. With `least` 1, a typed 0 is refused.
    bool ok = false;
    const qlonglong v = typed.trimmed().toLongLong(&ok, 10);
    if (!ok || v < least) return false;
    value = v;
    return true;
}

}  // namespace

// Falls back to the plain address both when no names are loaded and when no label is near enough
// to name it.
QString named_address(const ProgramNames& names, int32_t address) {
    const std::string name = names.empty() ? std::string() : names.symbols().name_of(address);
    if (name.empty()) return address_text(address);
    return QStringLiteral("%1 (%2)").arg(qs(name), address_text(address));
}

// --- The breakpoints and watchpoints ------------------------------------------------------

PointsModel::Point PointsModel::point(int row) const {
    const auto r = static_cast<size_t>(row);
    // The breakpoints take the first rows. With three of them, row 4 is the watchpoint at index 1.
    if (r < breakpoints_.size()) return {true, breakpoints_[r].address};
    return {false, watchpoints_[r - breakpoints_.size()].address};
}

QVariant PointsModel::data(const QModelIndex& i, int role) const {
    const auto r = static_cast<size_t>(i.row());
    const bool is_break = r < breakpoints_.size();
    // Exactly one of b and w is set, which is what lets the lines below test b alone.
    const Breakpoint* b = is_break ? &breakpoints_[r] : nullptr;
    const Watchpoint* w = is_break ? nullptr : &watchpoints_[r - breakpoints_.size()];
    const bool enabled = b != nullptr ? b->enabled : w->enabled;
    // The check box is all this column shows: for its text the switch below ends in the default.
    if (role == Qt::CheckStateRole && i.column() == kOn)
        return enabled ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (i.column()) {
        case kKind:
            if (b != nullptr) return QStringLiteral("break");
            return w->on_read ? QStringLiteral("read, write") : QStringLiteral("write");
        case kWhere:
            if (b != nullptr) return named_address(names_, b->address);
            if (w->last > w->address)
                return QStringLiteral("%1 .. %2")
                    .arg(named_address(names_, w->address), named_address(names_, w->last));
            return named_address(names_, w->address);
        case kCondition: return condition_text(b != nullptr ? b->condition : w->condition);
        case kHits: return QString::number(b != nullptr ? b->hits : w->hits);
        case kStopAt: return QString::number(b != nullptr ? b->hit_target : w->hit_target);
        default: return {};
    }
}

QVariant PointsModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kTitles[] = {"On", "Kind", "Where", "If", "Hits", "From hit"};
    return QString::fromLatin1(kTitles[section]);
}

Qt::ItemFlags PointsModel::flags(const QModelIndex& i) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (i.column() == kOn) f |= Qt::ItemIsUserCheckable;
    if (i.column() == kCondition || i.column() == kHits || i.column() == kStopAt)
        f |= Qt::ItemIsEditable;
    return f;
}

// Only the function that fits the row's kind is called, on a copy, and the debugger receives the
// whole changed point. The reread comes after either outcome, so that a point the debugger did not
// take shows its old values again.
bool PointsModel::set(int row, const std::function<void(Breakpoint&)>& b,
                      const std::function<void(Watchpoint&)>& w) {
    Debugger& d = m_.debugger;
    const auto r = static_cast<size_t>(row);
    bool done = false;
    if (r < breakpoints_.size()) {
        Breakpoint changed = breakpoints_[r];
        b(changed);
        done = d.set_breakpoint(changed);
    } else {
        Watchpoint changed = watchpoints_[r - breakpoints_.size()];
        w(changed);
        done = d.set_watchpoint(changed);
    }
    reread();
    return done;
}

bool PointsModel::setData(const QModelIndex& i, const QVariant& value, int role) {
    const int row = i.row();
    // Taken before the change, because reread() replaces the lists that `row` refers to.
    const QString where = data(index(row, kWhere), Qt::DisplayRole).toString();
    if (i.column() == kOn && role == Qt::CheckStateRole) {
        const bool on = value.toInt() == Qt::Checked;
        const Point p = point(row);
        Debugger& d = m_.debugger;
        if (p.breakpoint) {
            d.set_breakpoint_enabled(p.address, on);
        } else {
            d.set_watchpoint_enabled(p.address, on);
        }
        reread();
        say_(QStringLiteral("%1 %2").arg(where, on ? QStringLiteral("on") : QStringLiteral("off")));
        return true;
    }
    if (role != Qt::EditRole) return false;
    const QString typed = value.toString().trimmed();
    switch (i.column()) {
        case kCondition: {
            // An empty field leaves this null, which removes the point's condition.
            std::shared_ptr<const Condition> condition;
            if (!typed.isEmpty()) {
                std::string error;
                auto parsed =
                    Condition::parse(typed.toStdString(), names_.symbols().lookup(), error);
                if (!parsed) {
                    say_(QStringLiteral("Not a condition: \"%1\": %2").arg(typed, qs(error)));
                    return false;
                }
                // The finished condition is const, so the copies of a point can share the one
                // object.
                condition = std::make_shared<const Condition>(std::move(*parsed));
            }
            set(
                row, [&](Breakpoint& b) { b.condition = condition; },
                [&](Watchpoint& w) { w.condition = condition; });
            say_(typed.isEmpty() ? QStringLiteral("%1 stops always").arg(where)
                                 : QStringLiteral("%1 stops if %2").arg(where, typed));
            return true;
        }
        case kHits: {
            int64_t hits = 0;
            if (!parse_count(typed, 0, hits)) {
                say_(QStringLiteral("Hits so far are 0 or more, not \"%1\"").arg(typed));
                return false;
            }
            set(
                row, [&](Breakpoint& b) { b.hits = hits; }, [&](Watchpoint& w) { w.hits = hits; });
            say_(QStringLiteral("%1 has %L2 hits so far").arg(where).arg(hits));
            return true;
        }
        case kStopAt: {
            int64_t target = 0;
            if (!parse_count(typed, 1, target)) {
                say_(QStringLiteral("A point stops from hit 1 on or later, not \"%1\"").arg(typed));
                return false;
            }
            set(
                row, [&](Breakpoint& b) { b.hit_target = target; },
                [&](Watchpoint& w) { w.hit_target = target; });
            say_(QStringLiteral("%1 stops from hit %L2 on").arg(where).arg(target));
            return true;
        }
        default: return false;
    }
}

bool PointsModel::reread() {
    std::vector<Breakpoint> b = m_.debugger.breakpoints();
    std::vector<Watchpoint> w = m_.debugger.watchpoints();
    // With nothing changed no signal goes out, so the window can call this at each refresh without
    // disturbing the view.
    if (same_list(b, breakpoints_) && same_list(w, watchpoints_)) return false;
    // Both lengths are compared, not their sum: going from two breakpoints and one watchpoint to
    // one and two keeps three rows but changes what they are. With the rows unchanged a plain
    // dataChanged is enough, and the view keeps its selection and scroll position, which a reset
    // would lose.
    const bool rows_same = b.size() == breakpoints_.size() && w.size() == watchpoints_.size();
    if (rows_same) {
        breakpoints_ = std::move(b);
        watchpoints_ = std::move(w);
        renamed();
    } else {
        beginResetModel();
        breakpoints_ = std::move(b);
        watchpoints_ = std::move(w);
        endResetModel();
    }
    return true;
}

void PointsModel::renamed() {
    // An empty list has no last row to name in the signal.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// --- The call stack -----------------------------------------------------------------------

QVariant FramesModel::data(const QModelIndex& i, int role) const {
    if (role != Qt::DisplayRole) return {};
    const Frame& f = frames_[static_cast<size_t>(i.row())];
    switch (i.column()) {
        case 0: return named_address(names_, f.entry);
        case 1: return named_address(names_, f.return_address);
        default: return named_address(names_, f.call_site);
    }
}

QVariant FramesModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kTitles[] = {"Subroutine", "Returns to", "Called at"};
    return QString::fromLatin1(kTitles[section]);
}

void FramesModel::reread(bool running) {
    // The debugger is not asked for the stack during a run; the list is simply emptied.
    std::vector<Frame> now = running ? std::vector<Frame>{} : m_.debugger.call_stack();
    beginResetModel();
    frames_ = std::move(now);
    endResetModel();
}

}  // namespace h112
