// The Debugger window's tables and the texts they share: the code view (a
// margin with the breakpoints, the address, the word and the instruction,
// the line at P highlighted), the memory view (its words edited in place)
// and the history. Each reads the machine as it stands when asked; the
// window tells them when to look again.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "asm/program_symbols.h"
#include "cpu/machine_state.h"
#include "debug/debugger.h"

namespace h112 {

class Machine;

QString qs(const std::string& s);
// An address in five octal digits: "00200", "17777".
QString address_text(int32_t address);
// A word in four octal digits ("0200", "7777"); one outside 0 to 7777 as the
// assembler writes it, sign and all ("-0005", "010000").
QString word_text(int32_t word);
QString flag_text(int32_t flag);
// The program's names as the tables show them: its labels, and which words
// are the literals and links of a page's pool (from the debug map).
class ProgramNames {
  public:
    ProgramNames() = default;
    explicit ProgramNames(ProgramSymbols symbols);
    const ProgramSymbols& symbols() const { return symbols_; }
    bool empty() const { return symbols_.empty(); }
    // The label at the address, or "".
    QString label(int32_t address) const;
    // A word as the instruction it is at `address`, by the disassembler's
    // names, its operand by the program's: "JMP LOOP", "ISZ NEXT+1", and a
    // word of the pool by what it holds, "JMS I (PRINT)" for JMS I =PRINT,
    // "LDA (0005)" for LDA =5. An address no label is near stays in octal. A
    // word that no instruction is shows as data in the same form as its Word
    // column (word_text), so that a row never shows one word two ways.
    QString instruction(int32_t word, int32_t address, const Memory& memory) const;

  private:
    ProgramSymbols symbols_;
    std::vector<bool> pool_;  // by address: a literal or a link
};

// Octal digits only (at most six), and at most `limit`.
bool parse_octal(const QString& typed, int32_t limit, int32_t& value);
// The same with an optional leading minus sign: -limit to limit.
bool parse_signed_octal(const QString& typed, int32_t limit, int32_t& value);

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

// The code view: the margin with the breakpoints, address, word and
// instruction; the line at P highlighted.
class CodeModel final : public MemoryRows {
  public:
    static constexpr int kMargin = 0, kAddress = 1, kWord = 2, kLabel = 3, kInstruction = 4;

    CodeModel(Machine& m, const ProgramNames& names);
    // The breakpoints the margin marks, by address (from the window's
    // refresh, so that drawing a row looks up no debugger).
    void set_breakpoints(const std::vector<Breakpoint>& breakpoints);
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 5;
    }
    QVariant data(const QModelIndex& i, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& i) const override;

  private:
    const ProgramNames& names_;
    QIcon mark_, off_;
    std::vector<Breakpoint> breakpoints_;
};

// The memory view: address, word and instruction; the word is edited in
// place, in octal, through `edit` (which refuses while the machine runs).
class MemoryModel final : public MemoryRows {
  public:
    static constexpr int kAddress = 0, kWord = 1, kInstruction = 2;

    // `edit` changes the machine by its function and says what it did, or
    // refuses and says why (false).
    using Edit =
        std::function<bool(const std::function<void(MachineState&)>& change, const QString& done)>;
    MemoryModel(Machine& m, const ProgramNames& names, std::function<bool()> editable, Edit edit,
                std::function<void(QString)> say)
        : MemoryRows(m),
          names_(names),
          editable_(std::move(editable)),
          edit_(std::move(edit)),
          say_(std::move(say)) {}
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 3;
    }
    QVariant data(const QModelIndex& i, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& i) const override;
    bool setData(const QModelIndex& i, const QVariant& value, int role) override;

  private:
    const ProgramNames& names_;
    std::function<bool()> editable_;
    Edit edit_;
    std::function<void(QString)> say_;
};

// The newest entries of the history, the oldest of them first: where each
// instruction was fetched, what it was, and A, carry and the bank after it.
class HistoryModel final : public QAbstractTableModel {
  public:
    HistoryModel(Machine& m, const ProgramNames& names) : m_(m), names_(names) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 6;
    }
    QVariant data(const QModelIndex& i, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // Rebuilt by replay once the machine stands still; empty while it runs.
    void changed(bool running);

  private:
    Machine& m_;
    const ProgramNames& names_;
    size_t first_ = 0;
    int rows_ = 0;
};

}  // namespace h112
