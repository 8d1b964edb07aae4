/*
 * Reads numbers, Break addresses and cassette names out of plain text, with no state kept between
 * calls. The decimal reader is the base: the word-file scanner cuts each run of number characters
 * and hands it over whole, and the Break reader takes its result apart digit by digit. Malformed
 * text is never refused; it just yields a shorter or zero value.
 */
#include "fuzz/models.h"

#include <algorithm>
#include <limits>

namespace h112::fuzz::model {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

int32_t decimal_value(std::string_view text) {
    size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    if (negative) ++at;
    const size_t integer_start = at;
    while (at < text.size() && is_digit(text[at])) ++at;
    // With leading zeros stripped, eleven or more digits are out of range whatever they are, and
    // ten digits fit in 64 bits with room for rounding.
    std::string_view integer = text.substr(integer_start, at - integer_start);
    std::string_view fraction;
    if (at < text.size() && text[at] == '.') {
        const size_t fraction_start = ++at;
        while (at < text.size() && is_digit(text[at])) ++at;
        fraction = text.substr(fraction_start, at - fraction_start);
    }
    while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);

    constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
    constexpr int64_t kHighest = std::numeric_limits<int32_t>::max();
    if (integer.size() > 10) return static_cast<int32_t>(negative ? kLowest : kHighest);
    int64_t magnitude = 0;
    for (const char c : integer) magnitude = magnitude * 10 + (c - '0');
    // Without its trailing zeros, the fraction compares with one half as
    // its digits compare with the text "5".
    const int against_half = fraction.empty() ? -1 : fraction.compare("5");
    // Rounding works on the magnitude before the sign goes on, so both signs behave alike: 2.5
    // gives 2, 3.5 gives 4 and -2.5 gives -2.
    if (against_half > 0 || (against_half == 0 && magnitude % 2 == 1)) magnitude += 1;
    return static_cast<int32_t>(std::clamp(negative ? -magnitude : magnitude, kLowest, kHighest));
}

std::vector<int32_t> word_file_numbers(std::string_view bytes) {
    const auto in_number = [](char c) { return is_digit(c) || c == '.' || c == '-'; };
    std::vector<int32_t> numbers;
    size_t at = 0;
    for (;;) {
        while (at < bytes.size() && !is_digit(bytes[at]) && bytes[at] != '-') ++at;
        if (at == bytes.size()) return numbers;
        const size_t start = at;
        while (at < bytes.size() && in_number(bytes[at])) ++at;
        // The run may hold more than one number's worth of characters, but only its start counts:
        // "1-2" adds the single value 1.
        numbers.push_back(decimal_value(bytes.substr(start, at - start)));
        if (at < bytes.size()) ++at;
    }
}

int32_t break_address(std::string_view field) {
    field = field.substr(0, 254);
    if (field.empty()) return -1;
    size_t at = 0;
    while (at < field.size() && (field[at] == ' ' || field[at] == '\t')) ++at;
    const int64_t value = decimal_value(field.substr(at));
    int64_t digits = value < 0 ? -value : value;
    int64_t address = 0;
    // The lowest decimal digit has weight 1, the next 8: 19 becomes 9 + 8 = 17. A field of blanks
    // only ends up as 0, not -1.
    for (int64_t weight = 1; digits > 0; digits /= 10, weight *= 8) address += digits % 10 * weight;
    return static_cast<int32_t>(address);
}

CassetteName cassette_name(std::string_view field) {
    field = field.substr(0, 254);
    if (field.starts_with('.')) return {std::string(field.substr(1)), 0};
    return {std::string(field), 1};
}

}  // namespace h112::fuzz::model
