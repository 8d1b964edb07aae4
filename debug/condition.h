// The little language of breakpoints and watchpoints: a condition over the
// machine ("A == 5 && [COUNT] > 10"), an address ("PRINT+2", "0200") and a
// point's whole description ("LOOP if A == 5 hits 3", "BUF..BUF+63").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/machine_state.h"

namespace h112 {

// A name a condition or an address may use beside the registers: the
// program's labels and constants (from the debug map); nullopt for an
// unknown name. May be empty (no names).
using NameLookup = std::function<std::optional<int64_t>(std::string_view name)>;

// A condition over the machine: the registers A P W carry upper_bank (names
// in any case; a register's name wins over a label of the same name),
// memory words [EXPR] (the address taken & 017777, so that any value
// names a word), labels and constants (their value, looked up once, when
// the condition is parsed), numbers as the assembler writes them (a leading
// 0 octal, else decimal; 'C' a character's code), the assembler's
// arithmetic (unary - + ~, * / %, + -, << >>, & ^ |, parentheses) and the
// comparisons and logic == != < <= > >= && || ! with C's precedence.
//
// Every value is a 64-bit integer, and every machine state and memory word
// has a value: + and - are exact (wrapping only beyond 64 bits), the other
// arithmetic works on 32-bit signed values as a memory word holds them, as
// the assembler's does; a division or remainder by 0 gives 0; a shift by 32
// places or more gives 0 (or -1 for a negative value shifted right), and a
// shift by a negative count gives 0. Comparisons and logic give 1 or 0.
struct PointDescription;

class Condition {
  public:
    // The condition, or nullopt with `error` set to "column N: reason"
    // (columns counted from 1 in `text`).
    static std::optional<Condition> parse(std::string_view text, const NameLookup& names,
                                          std::string& error);

    int64_t value(const MachineState& s) const;
    bool holds(const MachineState& s) const { return value(s) != 0; }
    const std::string& text() const { return text_; }  // as given, trimmed

    // The parsed form, for the implementation.
    struct Node;

  private:
    // It keeps the condition it parsed as part of a point's description.
    friend std::optional<PointDescription> parse_point(std::string_view text,
                                                       const NameLookup& names, bool range_allowed,
                                                       std::string& error);

    std::string text_;
    std::shared_ptr<const std::vector<Node>> nodes_;  // the root last
};

// An address as h112-run's options and the Debugger window's fields take
// it: an expression of the same language without registers or [ ], whose
// bare numbers are octal ("200", "0200", "017777", "00000017777"), with
// labels by name ("LOOP", "PRINT+2"). nullopt with `error` set when it does
// not parse ("column N: reason") or does not come to 0 to 017777 (the
// message names the value).
std::optional<int32_t> parse_address(std::string_view text, const NameLookup& names,
                                     std::string& error);

// A breakpoint's or watchpoint's description:
//   ADDRESS [..ADDRESS] [if CONDITION] [hits N]
// e.g. "LOOP", "PRINT+2", "LOOP if A == 5", "LOOP hits 3", "BUF..BUF+63",
// "COUNT if [COUNT] == 0", "0200 if A == 5 hits 2". A range only where
// `range_allowed` (watchpoints), its last word not before its first; N
// decimal, 1 or more (the point stops from its Nth hit on). `if` and `hits`
// are words of their own, in any case.
struct PointDescription {
    int32_t first = 0, last = 0;            // last == first when no range
    std::string condition;                  // empty: always
    int64_t hits = 1;                       // stop from the Nth hit on
    std::shared_ptr<const Condition> when;  // `condition` parsed; null when empty
};
std::optional<PointDescription> parse_point(std::string_view text, const NameLookup& names,
                                            bool range_allowed, std::string& error);

}  // namespace h112
