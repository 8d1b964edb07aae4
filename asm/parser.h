// The assembler's statements: what one line of source says, parsed from its
// tokens. The passes give it its address and its words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/expression.h"
#include "asm/instruction_table.h"
#include "asm/lexer.h"

namespace h112::asm_detail {

struct NameAt {
    std::string name;  // in capitals, as written (.LOOP, not yet PARENT.LOOP)
    std::string_view spelled;
    int64_t column = 0;
};

enum class Kind : uint8_t { Empty, Origin, Assign, Instruction, Data, Text, Block, Page };

struct Statement {
    std::vector<NameAt> labels;
    Kind kind = Kind::Empty;
    NameAt assigned;     // of NAME = EXPR
    int64_t column = 0;  // of the statement, after the labels
    const Mnemonic* mnemonic = nullptr;
    bool indirect = false;
    bool literal = false;        // LDA =EXPR: the operand is the value of a pool word
    int64_t literal_column = 0;  // of its "="
    Expression expression;       // the operand, the data word, the origin, BLOCK's count
    std::string_view text;       // of TEXT "...", between the quotes
    int64_t text_column = 0;     // of its first character
};

// Fills `s` from the tokens of a line; the first fault ends it. What stands
// before the fault is kept (its labels, and the statement's kind when it
// was known).
std::optional<Fault> parse_statement(const std::vector<Token>& tokens, Statement& s);

}  // namespace h112::asm_detail
