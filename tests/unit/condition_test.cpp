// The language of breakpoints and watchpoints: conditions' values over any
// machine state, addresses and points' descriptions, and their errors.
#include "debug/condition.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace h112 {
namespace {

// The two ends of a 32-bit word. Expected results beyond them are written as int64_t{kMax} + 1,
// because the same sum in int32_t would overflow.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// The program's names: a label named like a register too.
NameLookup names() {
    // The table is static, so it is built on the first lookup and then shared by each copy of the
    // returned function. An unknown name gives nullopt, which the parser reports as an error.
    return [](std::string_view name) -> std::optional<int64_t> {
        static const std::map<std::string, int64_t, std::less<>> table = {
            {"LOOP", 0200}, {"COUNT", 0250}, {"PRINT", 0300}, {"PRINT.LOOP", 0302},
            {".P", 0305},   {"A", 0777},     {"BUF", 01000},  {"TOP", 017777},
        };
        // The std::less<> comparator lets find take the string_view directly, without a
        // std::string being built for the lookup.
        const auto it = table.find(name);
        // The second branch has to be spelled as an optional: nullopt and a plain int64_t have no
        // common type for the conditional operator.
        return it == table.end() ? std::nullopt : std::optional<int64_t>(it->second);
    };
}

// The rows of Condition.Values depend on these numbers, so a change here changes their expected
// results. For example, A = -5 has 07773 as its low 12 bits, which is what "A & 07777" must give.
MachineState sample_state() {
    MachineState s;
    s.A = -5;  // as NEG leaves it
    s.P = 0200;
    s.W = 03250;
    s.carry = 1;
    s.upper_bank = 0;
    s.main_memory[0250] = 7;
    s.main_memory[0251] = kMax;  // word files may leave any 32-bit value
    s.main_memory[0252] = kMin;
    // This is the last word of memory, which "[-1]" reaches because -1 & 017777 is 017777.
    s.main_memory[017777] = -3;
    return s;
}

// Parses each text and evaluates it over the one sample state. Results are compared as int64_t
// because sums, differences and negations may leave the 32-bit range, while the other arithmetic
// wraps to a word.
TEST(Condition, Values) {
    struct Case {
        const char* text;
        int64_t value;
    };
    // Some rows traced: "[[COUNT] + 0241]" reads 7, adds 0241 to get 0250, and reads 7 again. "1
    // << 3 + 1" shifts by 4 and gives 16. "6 & 3 != 0" is 6 & 1, so 0, where the other grouping
    // would give 1. "65536 * 65536" is 2^32, whose low 32 bits are 0. Shift counts below 0 or
    // above 31 have defined results here, though C++ leaves such shifts of a 32-bit value
    // undefined.
    const Case cases[] = {
        {"A == -5", 1},
        {"a == -5", 1},  // registers in any case
        {"A", -5},       // the register wins over the label A
        {"A & 07777", 07773},
        {"P == LOOP && W == 03250", 1},
        {"carry && !upper_bank", 1},
        {"CARRY + UPPER_BANK", 1},
        {"[COUNT]", 7},
        {"[COUNT] > 6 && [COUNT] <= 7", 1},
        {"A == 5 && [COUNT] > 10", 0},
        {"[COUNT + 020000]", 7},  // the address taken & 017777
        {"[-1]", -3},
        {"[[COUNT] + 0241]", 7},
        {"PRINT.LOOP - PRINT", 2},
        {".P", 0305},
        {"010", 8},
        {"10", 10},
        {"0", 0},
        {"'A'", 65},
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {"1 << 3 + 1", 16},
        {"1 | 2 == 2", 1},   // == binds tighter than |
        {"6 & 3 != 0", 0},   // and than &
        {"1 < 2 == 1", 1},   // < tighter than ==
        {"0 || 2 && 3", 1},  // && tighter than ||
        {"!0 + !7", 1},
        {"- - 3", 3},
        {"~0", -1},
        {"-7 / 2", -3},
        {"-7 % 2", -1},
        {"1 / 0", 0},  // no fault at run time
        {"5 % (A + 5)", 0},
        {"2147483648 / -1", kMin},  // -2^31 as a word, divided by -1
        {"[0252] / -1", kMin},
        {"[0252] % -1", 0},
        {"[0251] + 1", int64_t{kMax} + 1},  // + and - are exact
        {"[0252] - 1", int64_t{kMin} - 1},
        {"4294967295 + 4294967295", 8589934590},
        {"[0251] * 2", -2},  // the others work on 32-bit words
        {"65536 * 65536", 0},
        {"-[0252]", -int64_t{kMin}},
        {"~[0252]", kMax},
        {"1 << 31", kMin},
        {"1 << 32", 0},
        {"[0252] << 1", 0},
        {"-1 >> 40", -1},
        {"[0252] >> 31", -1},
        {"64 >> 3", 8},
        {"1 << A", 0},  // a negative count
        {"3 >> -1", 0},
        {"TOP >> 12", 1},
    };
    const MachineState s = sample_state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<Condition> condition = Condition::parse(c.text, names(), error);
        // This must be an ASSERT, since the lines below dereference the optional. A row that fails
        // to parse therefore ends the whole test.
        ASSERT_TRUE(condition) << error;
        EXPECT_EQ(condition->value(s), c.value);
        // A condition holds for whatever value is not 0, negative ones included: plain "A" holds
        // here with -5.
        EXPECT_EQ(condition->holds(s), c.value != 0);
    }
}

// Every operator over the extremes of a register and a memory word: the
// values are defined (the sanitizers check the arithmetic).
TEST(Condition, EveryOperatorOverExtremeWords) {
    const char* const ops[] = {"*", "/",  "%",  "+",  "-", "<<", ">>", "<",  "<=",
                               ">", ">=", "==", "!=", "&", "^",  "|",  "&&", "||"};
    // The values sit where 32-bit arithmetic is delicate: kMin with -1 overflows a division, 0 is
    // a divisor to survive, and 31 and 32 lie on either side of the largest shift count a word
    // allows.
    const int32_t extremes[] = {kMin, kMin + 1, -1, 0, 1, 31, 32, kMax};
    MachineState s;
    for (const char* op : ops) {
        std::string error;
        // Puts the operator in twice, as in "-A / ~[W] / [P]", so that the result of one
        // application feeds the next. No name lookup is needed, as registers are known to the
        // parser itself.
        const std::optional<Condition> c =
            Condition::parse(std::string("-A ") + op + " ~[W] " + op + " [P]", nullptr, error);
        ASSERT_TRUE(c) << error;
        for (const int32_t a : extremes) {
            for (const int32_t m : extremes) {
                s.A = a;
                s.W = m;  // also the address of the word read
                s.P = a;
                // The cast to unsigned and the mask turn the value into an index inside memory:
                // kMin becomes 0, and both -1 and kMax become 017777.
                s.main_memory[static_cast<size_t>(static_cast<uint32_t>(m) & 017777)] = m;
                // When both values mask to the same address, this second store wins. With m = kMin
                // and a = 0, for instance, word 0 ends up holding 0.
                s.main_memory[static_cast<size_t>(static_cast<uint32_t>(a) & 017777)] = a;
                (void)c->value(s);
            }
        }
    }
    std::string error;
    s.A = kMin;
    s.main_memory[0] = -1;
    // The true quotient, 2^31, does not fit a word and wraps back to kMin. The product below does
    // the same, but unary minus is exact and yields +2^31.
    EXPECT_EQ(Condition::parse("A / [0]", nullptr, error)->value(s), kMin);
    EXPECT_EQ(Condition::parse("A * [0]", nullptr, error)->value(s), kMin);
    EXPECT_EQ(Condition::parse("-A", nullptr, error)->value(s), -int64_t{kMin});
}

TEST(Condition, KeepsItsTextTrimmedAndLooksNamesUpOnce) {
    int lookups = 0;
    // Answers 0250 to whatever name it is asked for and counts the calls, so the count shows when
    // lookups happen.
    const NameLookup counting = [&lookups](std::string_view) -> std::optional<int64_t> {
        ++lookups;
        return 0250;
    };
    std::string error;
    const std::optional<Condition> c = Condition::parse("  [COUNT] == 7\t", counting, error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->text(), "[COUNT] == 7");
    const MachineState s = sample_state();
    EXPECT_TRUE(c->holds(s));
    // The repeat is deliberate: after two evaluations the count must still be 1, because the
    // address was settled during parsing.
    EXPECT_TRUE(c->holds(s));
    EXPECT_EQ(lookups, 1);
}

TEST(Condition, Errors) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Columns count from 1, and a text that ends too soon is reported one past its last character:
    // "A ==" has four, so the error is at column 5. A bad number is reported where it starts, not
    // at the offending digit, so "089" gives column 6.
    const std::vector<Case> cases = {
        {"", "column 1: expected a number, a register, a label, a character, '[' or '('"},
        {"A ==", "column 5: expected a number, a register, a label, a character, '[' or '('"},
        {"A = 5", "column 3: '=' compares nothing: write '==' to compare"},
        {"(A == 1", "column 8: expected ')' to close the '(' at column 1"},
        {"[COUNT == 1", "column 12: expected ']' to close the '[' at column 1"},
        {"A)", "column 2: ')' without its opening one"},
        {"A 5", "column 3: expected an operator, not '5'"},
        {"FOO == 1", "column 1: 'FOO' is no register, label or constant of that name"},
        {"A == 089",
         "column 6: '089': the digit 8 in an octal number (a leading 0 makes it octal)"},
        {"12AB", "column 1: '12AB' is not a number"},
        {"99999999999", "column 1: '99999999999' is too large a number"},
        {"'AB'", "column 1: a character is one printable character between quotes, as 'A'"},
        {"A $ 1", "column 3: '$' cannot stand in an expression"},
        {"A == \x01", "column 6: the byte 0x01 cannot stand in an expression"},
        {std::string(300, '(') + "1", "column 202: the expression nests more than 200 deep"},
        {std::string(300, '-') + "1", "column 202: the expression nests more than 200 deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Declared afresh for each row, so a message left by an earlier row cannot satisfy the
        // comparison.
        std::string error;
        EXPECT_FALSE(Condition::parse(c.text, names(), error));
        EXPECT_EQ(error, c.error);
    }
    // A long chain of one operator nests as deep as it is long.
    std::string chain = "1";
    // The n-th '+' stands at column 2n, so the error at column 400 below falls on the 200th one.
    for (int i = 0; i < 300; ++i) chain += "+1";
    std::string error;
    EXPECT_FALSE(Condition::parse(chain, names(), error));
    EXPECT_EQ(error, "column 400: the expression nests more than 200 deep");
    chain = "1";
    for (int i = 0; i < 150; ++i) chain += "+1";
    // 150 additions stay within the nesting limit, and 1 + 150 is 151. The text names no register
    // or word, so a default state will do.
    EXPECT_EQ(Condition::parse(chain, names(), error)->value(MachineState{}), 151);
}

// Addresses share the operators of conditions but are stricter: numbers are octal without a
// leading 0, registers and memory words are not available, and division by zero or a negative
// shift is an error instead of 0.
TEST(ParseAddress, ValuesAndErrors) {
    struct Case {
        const char* text;
        int32_t address;  // -1: the error below
        const char* error;
    };
    // A result outside memory is refused, not masked as in "[...]": "LOOP - 0201" is 128 - 129, so
    // -1. Such errors concern the whole expression and carry no column. In "BUF & 07777 | 020000 -
    // 020000" the subtraction comes first, leaving 01000 | 0.
    const Case cases[] = {
        {"200", 0200, ""},  // bare numbers are octal
        {"0200", 0200, ""},
        {"017777", 017777, ""},
        {"00000017777", 017777, ""},
        {" 0 ", 0, ""},
        {"LOOP", 0200, ""},
        {"PRINT+2", 0302, ""},
        {"PRINT + 10", 0310, ""},
        {"PRINT.LOOP", 0302, ""},
        {"A", 0777, ""},  // no registers: a label
        {"BUF & 07777 | 020000 - 020000", 01000, ""},
        {"'A'", 0101, ""},
        {"20000", -1, "'20000' is 020000, outside memory (0 to 017777)"},
        {"LOOP - 0201", -1, "'LOOP - 0201' is -01, outside memory (0 to 017777)"},
        {"8", -1, "column 1: '8': the digit 8 in an octal address (addresses are octal)"},
        {"LOOP+9", -1, "column 6: '9': the digit 9 in an octal address (addresses are octal)"},
        {"NOWHERE", -1, "column 1: 'NOWHERE' is no label or constant of that name"},
        {"[0200]", -1, "column 1: a memory word '[...]' cannot stand in an address"},
        {"", -1, "column 1: expected a number, a label, a character or '('"},
        {"1/0", -1, "column 2: division by zero"},
        {"1 << -1", -1, "column 3: a shift by -1 places: the count must be 0 or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<int32_t> a = parse_address(c.text, names(), error);
        if (c.address >= 0) {
            ASSERT_TRUE(a) << error;
            EXPECT_EQ(*a, c.address);
        } else {
            EXPECT_FALSE(a);
            EXPECT_EQ(error, c.error);
        }
    }
    std::string error;
    EXPECT_EQ(parse_address("0200", nullptr, error), 0200) << "no names at all";
}

TEST(ParsePoint, ValuesAndErrors) {
    // The description's fields, its parsed condition apart.
    struct Expected {
        // The range includes both ends, and a single address has first equal to last. Without a
        // "hits" part the count is 1.
        int32_t first = 0, last = 0;
        std::string condition;
        int64_t hits = 1;
    };
    struct Case {
        const char* text;
        bool range_allowed;
        Expected desc;  // when `error` is empty
        const char* error;
    };
    // Addresses are octal but the number after "hits" is decimal: "BUF+63" is 01063, while "HITS
    // 12" is twelve. Columns refer to the whole description, not to the part being parsed, so FOO
    // in "LOOP if FOO" is at column 9.
    const Case cases[] = {
        {"LOOP", false, {0200, 0200, "", 1}, ""},
        {"  PRINT+2  ", false, {0302, 0302, "", 1}, ""},
        {"LOOP if A == 5", false, {0200, 0200, "A == 5", 1}, ""},
        {"LOOP hits 3", false, {0200, 0200, "", 3}, ""},
        {"0200 if A == 5 hits 2", false, {0200, 0200, "A == 5", 2}, ""},
        {"0200 IF A == 5 HITS 12", false, {0200, 0200, "A == 5", 12}, ""},
        {"COUNT if [COUNT] == 0", true, {0250, 0250, "[COUNT] == 0", 1}, ""},
        {"BUF..BUF+63", true, {01000, 01063, "", 1}, ""},
        {"BUF .. BUF if [BUF] > 1 hits 1", true, {01000, 01000, "[BUF] > 1", 1}, ""},
        {"LOOP if (A == 1)||(A == 2)", false, {0200, 0200, "(A == 1)||(A == 2)", 1}, ""},
        {"BUF..BUF+1", false, {}, "column 4: a range of words is for watchpoints only"},
        {"0300..0200", true, {}, "column 7: the range ends at 0200, before it begins at 0300"},
        {"0200..", true, {}, "column 7: the range's last address is expected after '..'"},
        {"0200..20000", true, {}, "'20000' is 020000, outside memory (0 to 017777)"},
        {"LOOP if", false, {}, "column 8: a condition is expected after 'if'"},
        {"LOOP if  hits 2", false, {}, "column 10: a condition is expected after 'if'"},
        {"LOOP if A = 5", false, {}, "column 11: '=' compares nothing: write '==' to compare"},
        {"LOOP if FOO",
         false,
         {},
         "column 9: 'FOO' is no register, label or constant of that name"},
        {"LOOP hits 0",
         false,
         {},
         "column 11: 'hits' takes a number of hits, 1 or more, as 'hits 3'"},
        {"LOOP hits",
         false,
         {},
         "column 10: 'hits' takes a number of hits, 1 or more, as 'hits 3'"},
        {"LOOP hits 2x",
         false,
         {},
         "column 11: 'hits' takes a number of hits, 1 or more, as 'hits 3'"},
        {"LOOP hits 99999999999", false, {}, "column 11: '99999999999' is too many hits"},
        {"if A == 5", false, {}, "column 1: an address is expected"},
        {"", false, {}, "column 1: an address is expected"},
        {"NOWHERE", false, {}, "column 1: 'NOWHERE' is no label or constant of that name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<PointDescription> p =
            parse_point(c.text, names(), c.range_allowed, error);
        // An empty error text marks a row that must parse. In the other rows the expected
        // description is left at its defaults and not looked at.
        if (*c.error == '\0') {
            ASSERT_TRUE(p) << error;
            EXPECT_EQ(p->first, c.desc.first);
            EXPECT_EQ(p->last, c.desc.last);
            EXPECT_EQ(p->condition, c.desc.condition);
            EXPECT_EQ(p->hits, c.desc.hits);
            // The condition comes parsed, ready for a point to carry.
            EXPECT_EQ(p->when ? p->when->text() : "", c.desc.condition);
        } else {
            EXPECT_FALSE(p);
            EXPECT_EQ(error, c.error);
        }
    }
}

}  // namespace
}  // namespace h112
