// Models of the machine's reading rules, the oracles of the word reader's
// and the Break field's checks: written here on their own, from the rules
// as the manual gives them, not from the program's code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace h112::fuzz::model {

// The value of a number's text, read from its start: a leading "-", the
// integer digits, and after a "." the fraction digits; the first character
// that breaks this order ends it. The nearest integer, a value exactly
// halfway going to the even one, held within -2147483648 to 2147483647.
int32_t decimal_value(std::string_view text);

// Every number a word file holds, in order: bytes that are neither a digit
// nor "-" are passed over; a number is the run of digits, "." and "-" that
// follows, and the byte after it goes with it.
std::vector<int32_t> word_file_numbers(std::string_view bytes);

// The Break field's address: -1 for an empty field (its first 254
// characters); otherwise, past leading blanks and tabs, the text's decimal
// value, whose decimal digits are read again as octal digits (8 and 9 with
// their own values; the sign counts as a leading 0).
int32_t break_address(std::string_view field);

// The cassette's name and mark for a field text: its first 254
// characters, a leading "." dropped and marking the tape.
struct CassetteName {
    std::string name;
    int32_t unmarked = 0;
};
CassetteName cassette_name(std::string_view field);

}  // namespace h112::fuzz::model
