#include "debug/condition.h"

namespace h112 {

struct Condition::Node {};

std::optional<Condition> Condition::parse(std::string_view text, const NameLookup& names,
                                          std::string& error) {
    (void)text;
    (void)names;
    error = "column 1: not yet";
    return std::nullopt;
}

int64_t Condition::value(const MachineState& s) const {
    (void)s;
    return 0;
}

std::optional<int32_t> parse_address(std::string_view text, const NameLookup& names,
                                     std::string& error) {
    (void)text;
    (void)names;
    error = "column 1: not yet";
    return std::nullopt;
}

std::optional<PointSpec> parse_point(std::string_view text, const NameLookup& names,
                                     bool range_allowed, std::string& error) {
    (void)text;
    (void)names;
    (void)range_allowed;
    error = "column 1: not yet";
    return std::nullopt;
}

}  // namespace h112
