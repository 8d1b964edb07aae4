// The Debugger window's lists of the breakpoints and watchpoints, edited in
// place (enabled, condition, hits so far, the hit they stop at), and of the
// call stack, the subroutines the program is in.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "debug/debugger.h"

namespace h112 {

class Machine;
class ProgramNames;

// An address by the program's names ("PRINT+2 (00214)"), or in octal.
QString named_address(const ProgramNames& names, int32_t address);

// The breakpoints by address, then the watchpoints by their first word.
class PointsModel final : public QAbstractTableModel {
  public:
    static constexpr int kOn = 0, kKind = 1, kWhere = 2, kCondition = 3, kHits = 4, kStopAt = 5;

    PointsModel(Machine& m, const ProgramNames& names, std::function<void(QString)> say)
        : m_(m), names_(names), say_(std::move(say)) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(breakpoints_.size() + watchpoints_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 6;
    }
    QVariant data(const QModelIndex& i, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& i) const override;
    bool setData(const QModelIndex& i, const QVariant& value, int role) override;

    // Reads the points from the debugger again; true when anything shown
    // changed (a hit counted, a point set or cleared).
    bool reread();
    // The names changed: every row is shown anew.
    void renamed();

    // A row's point: whether a breakpoint, and its (first) address.
    struct Point {
        bool breakpoint = true;
        int32_t address = 0;
    };
    Point point(int row) const;

  private:
    bool set(int row, const std::function<void(Breakpoint&)>& b,
             const std::function<void(Watchpoint&)>& w);

    Machine& m_;
    const ProgramNames& names_;
    std::function<void(QString)> say_;
    std::vector<Breakpoint> breakpoints_;
    std::vector<Watchpoint> watchpoints_;
};

// The call stack, innermost first: each subroutine's entry, where it
// returns to and the JMS that called it. Read while the machine stands.
class FramesModel final : public QAbstractTableModel {
  public:
    FramesModel(Machine& m, const ProgramNames& names) : m_(m), names_(names) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(frames_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 3;
    }
    QVariant data(const QModelIndex& i, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // Read again (empty while the machine runs).
    void reread(bool running);
    const Frame& frame(int row) const { return frames_[static_cast<size_t>(row)]; }

  private:
    Machine& m_;
    const ProgramNames& names_;
    std::vector<Frame> frames_;
};

}  // namespace h112
