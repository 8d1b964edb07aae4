#include "asm/expression.h"

#include "asm/lexer.h"

namespace h112::syntax {

std::optional<int64_t> evaluate(const Expression& e, int64_t line, std::optional<int64_t> dot,
                                const SymbolTable& symbols, std::vector<EarlyUse>* early_uses,
                                std::vector<Diagnostic>& diagnostics) {
    int64_t sum = e.constant;
    bool ok = true;
    for (const Term& t : e.terms) {
        std::optional<int64_t> v;
        if (t.dot) {
            v = dot;
        } else if (const auto it = symbols.find(upper(t.name)); it != symbols.end()) {
            v = it->second.value;
        } else if (early_uses) {
            early_uses->push_back({t.name, line, t.column});
        } else {
            diagnostics.push_back(
                {line, t.column, Severity::Error, "'" + std::string(t.name) + "' is not defined"});
        }
        if (!v) {
            ok = false;
            continue;
        }
        sum += t.negative ? -*v : *v;
    }
    if (!ok) return std::nullopt;
    if (sum > kValueBound || sum < -kValueBound) {
        diagnostics.push_back({line, e.column, Severity::Error, "the value is too large"});
        return std::nullopt;
    }
    return sum;
}

}  // namespace h112::syntax
