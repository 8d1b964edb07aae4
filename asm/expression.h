// Expressions of the assembler's source: terms (numbers, characters, ".",
// names) joined by binary + and -, each with any number of unary minus
// signs, and their values once the names are known.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler.h"

namespace h112::syntax {

// Every value an expression reaches stays within this bound: a number is at
// most 2^32 - 1 and a line holds fewer than 4096 terms, so no sum of terms
// within the bound can overflow 64 bits.
inline constexpr int64_t kValueBound = int64_t{1} << 40;

// A name or "." in an expression, added or subtracted.
struct Term {
    bool negative = false;
    bool dot = false;
    std::string_view name;  // as written
    int64_t column = 0;
};

// The numbers and characters of an expression are summed as it is parsed,
// within the bound (fewer than 4096 terms of at most 2^32 - 1 each).
struct Expression {
    int64_t constant = 0;
    std::vector<Term> terms;
    int64_t column = 0;
};

struct SymbolEntry {
    std::optional<int64_t> value;  // none when its definition failed: no further errors
    int64_t line = 0;
};

// The names defined so far, in capitals, sorted (for the symbol table).
using SymbolTable = std::map<std::string, SymbolEntry>;

// A name that "*" or "=" used before it was defined, reported once every
// definition is known.
struct EarlyUse {
    std::string_view name;
    int64_t line;
    int64_t column;
};

// The value of `e` on `line`, "." being `dot`, from the symbols: nullopt
// after an error (added to `diagnostics`), or when it uses a name whose
// definition failed. With `early_uses` ("*" and "=", which take only the
// names defined above them) a name not yet defined is noted there; without,
// it is an error.
std::optional<int64_t> evaluate(const Expression& e, int64_t line, std::optional<int64_t> dot,
                                const SymbolTable& symbols, std::vector<EarlyUse>* early_uses,
                                std::vector<Diagnostic>& diagnostics);

}  // namespace h112::syntax
