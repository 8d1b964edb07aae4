// The assembler's parser: a line's tokens into a statement, its labels and
// what follows them. The first fault ends the line; what stands before it
// still counts (its labels are defined, and a word takes its address).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/expression.h"
#include "asm/instruction_table.h"
#include "asm/lexer.h"

namespace h112::syntax {

struct NameAt {
    std::string name;  // in capitals
    std::string_view spelled;
    int64_t column = 0;
};

enum class Kind : uint8_t { Empty, Origin, Assign, Instruction, Data, Text };

// TEXT "..." gives a word for each character, its code; it is the one
// statement that is not a machine word, and its name is reserved as the
// mnemonics are.
inline constexpr std::string_view kTextStatement = "TEXT";

// Whether `name` (in any case) may not name a label or a symbol: a
// mnemonic, the indirect mark or TEXT.
bool reserved(std::string_view name);

// What a reserved name is, for the messages: "a mnemonic" or "reserved".
std::string reserved_kind(std::string_view name);

struct Statement {
    int64_t line = 0;
    std::vector<NameAt> labels;
    Kind kind = Kind::Empty;
    bool broken = false;  // the line had an error; its word, if any, is not built
    NameAt assigned;      // of NAME = EXPR
    int64_t column = 0;   // of the statement, after the labels
    const Mnemonic* mnemonic = nullptr;
    bool indirect = false;
    Expression expression;
    std::string_view text;           // of TEXT "...", between the quotes
    std::optional<int32_t> address;  // of its first word, set by the first pass
    size_t listed = 0;               // its entry in Assembly::listed
};

// Fills `s` from the tokens of its line (ending in an End token); the first
// fault ends it.
std::optional<Fault> parse_statement(const std::vector<Token>& tokens, Statement& s);

}  // namespace h112::syntax
