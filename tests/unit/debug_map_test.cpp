// The debug map: written and read back unchanged, in its fixed order, and
// every kind of bad file refused with the member at fault named.
#include "asm/debug_map.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "temp_dir.h"

namespace h112 {
namespace {

// Checks the debug map's JSON form from three sides. A sample map, filled out of order on purpose,
// is written, read back through a real file and written again, and the two texts must match. One
// small valid text, changed in a single place per case, then drives the parser through its
// refusals and their exact messages. Last come paths that fail before any parsing matters:
// missing, a directory, a FIFO, too large.
DebugMap sample_map() {
    DebugMap map;
    map_file_index(map, "prog.asm");
    EXPECT_EQ(map_file_index(map, "lib/print.inc"), 1);
    EXPECT_EQ(map_file_index(map, "prog.asm"), 0);  // a file is named once
    map.symbols = {
        {"START", 0200, SymbolKind::Label, 0, 3},
        {"PRINT.LOOP", 0214, SymbolKind::Local, 1, 7},
        {"CR", 13, SymbolKind::Constant, 0, 1},
        {"BIG", -(int64_t{1} << 40), SymbolKind::Constant, -1, 0},
        {"?AGAIN#2", 0226, SymbolKind::MacroLocal, 0, 9},
    };
    // Also unsorted: in decimal the addresses run 255, 128, 254, 160, 8191. Only the word at 0240
    // carries an expanded_from, so both the present and the absent form go through the file.
    map.words = {
        {0377, 0, 5, 13, WordKind::Literal, std::nullopt},
        {0200, 0, 3, 9, WordKind::Instruction, std::nullopt},
        {0376, 0, 6, 9, WordKind::Link, std::nullopt},
        {0240, 1, 12, 9, WordKind::Data, SourcePlace{0, 20}},
        {017777, 0, 30, 1, WordKind::Data, std::nullopt},
    };
    return map;
}

// Puts the order of both lists into one string, so a single comparison checks it. Addresses come
// out in decimal: 0200 appears as 128.
std::string names(const DebugMap& map) {
    std::string text;
    for (const MapSymbol& s : map.symbols) text += s.name + " ";
    for (const MapWord& w : map.words) text += std::to_string(w.address) + " ";
    return text;
}

TEST(DebugMap, WrittenSortedAndReadBackUnchanged) {
    const test::TempDir dir("map");
    const std::string text = map_json(sample_map());
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(text.rfind("{\n  \"format\": \"h112-map\",\n  \"version\": 1,\n  \"files\": [\n", 0),
              0u);
    EXPECT_NE(text.find("\"expanded_from\": {\n        \"file\": 0,\n        \"line\": 20\n"),
              std::string::npos);
    dir.put("prog.map", text);

    DebugMap read;
    std::string error;
    // An assertion that ends the test, because the checks below index into vectors that a failed
    // read could leave empty.
    ASSERT_TRUE(read_debug_map(dir.path("prog.map"), read, error)) << error;
    // Symbols sort by character code, which puts '?' before the letters; words sort by address.
    // The indexes below follow this order, so symbols[1] is BIG and words[1] is the word at 0240.
    EXPECT_EQ(names(read), "?AGAIN#2 BIG CR PRINT.LOOP START 128 160 254 255 8191 ");
    EXPECT_EQ(read.files, (std::vector<std::string>{"prog.asm", "lib/print.inc"}));
    EXPECT_EQ(read.symbols[1].value, -(int64_t{1} << 40));
    EXPECT_EQ(read.symbols[1].file, -1);
    EXPECT_EQ(read.symbols[3].kind, SymbolKind::Local);
    EXPECT_EQ(read.words[1].kind, WordKind::Data);
    ASSERT_TRUE(read.words[1].expanded_from.has_value());
    EXPECT_EQ(read.words[1].expanded_from->line, 20);
    EXPECT_FALSE(read.words[0].expanded_from.has_value());
    EXPECT_EQ(read.words[2].kind, WordKind::Link);
    EXPECT_EQ(read.words[3].column, 13);
    // Written again it is the same text: the order is the map's own.
    EXPECT_EQ(map_json(read), text);

    // Members a later writer adds are passed over.
    DebugMap later;
    // The unknown members sit at two levels, "bank" inside a word and "tool" at the top, so both
    // have to be tolerated.
    ASSERT_TRUE(parse_debug_map(R"({"format":"h112-map","version":1,"files":["a"],"symbols":[],
        "words":[{"address":5,"file":0,"line":1,"column":1,"kind":"data","bank":0}],"tool":"x"})",
                                "later.map", later, error))
        << error;
    EXPECT_EQ(later.words.size(), 1u);
}

// A map with one member replaced: `good` with `from` turned into `to`.
std::string bad(const std::string& from, const std::string& to) {
    // Only the first match is replaced, so a case needs enough context in `from` to pick its
    // target. "file": 0, "line": 3 occurs in symbol A and in the word; a closing brace after it
    // selects the symbol, a following "column" the word.
    std::string text = R"({"format": "h112-map", "version": 1, "files": ["p.asm"],
 "symbols": [{"name": "A", "value": 200, "kind": "label", "file": 0, "line": 3},
             {"name": "D", "value": 5, "kind": "constant", "file": -1, "line": 0}],
 "words": [{"address": 200, "file": 0, "line": 3, "column": 9, "kind": "instruction",
            "expanded_from": {"file": 0, "line": 4}}]})";
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // The expectation above does not end the function, and replace() throws when given npos, so an
    // unmatched `from` returns the text unchanged.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(DebugMap, RefusesEveryFaultNamingTheMember) {
    // `error` is what must follow the "p.map: " prefix. Empty means the text must be accepted, and
    // a trailing "..." means that only the part before it is compared.
    struct Case {
        std::string text;
        std::string error;
    };
    // Limits are tried one step outside: address 8192 where 8191 is the last, column 0 where 1 is
    // the first, and 9223372036854775808, which is 2^63 and one more than int64_t can hold.
    const Case cases[] = {
        // The parser's own words follow where it stopped ("...": the start).
        {"", "not JSON: parse error at line 1, column 1: ..."},
        {"{\"format\": \"h112-map\",\n", "not JSON: parse error at line 2, column 1: ..."},
        {"[1, 2]", "not a debug map: the file holds no JSON object"},
        {bad("\"h112-map\"", "\"h112-mop\""), "not a debug map: \"format\" is not \"h112-map\""},
        {bad("\"format\"", "\"formats\""), "not a debug map: \"format\" is not \"h112-map\""},
        {bad("\"version\": 1", "\"version\": 2"),
         "version 2 of the debug map is not known (this program reads version 1)"},
        {bad("\"version\": 1", "\"version\": \"1\""), "\"version\": missing or not a whole number"},
        {bad("\"files\": [\"p.asm\"]", "\"files\": \"p.asm\""), "\"files\": not an array"},
        {bad("[\"p.asm\"]", "[\"p.asm\", 7]"), "files[1]: not a string"},
        {bad("\"words\"", "\"word\""), "\"words\" is missing"},
        {bad("\"name\": \"A\"", "\"name\": 1"), "symbols[0].name: missing or not a name"},
        {bad("\"name\": \"D\"", "\"name\": \"A\""), "symbols[1].name: 'A' is defined twice"},
        {bad("\"kind\": \"label\"", "\"kind\": \"Label\""),
         "symbols[0].kind: \"Label\" is none of label, local, constant, macro-local"},
        {bad("\"value\": 200", "\"value\": 8192"),
         "symbols[0].value: 8192 lies outside memory, 0 to 8191"},
        {bad("\"value\": 5", "\"value\": 5.5"), "symbols[1].value: 5.5 is not a whole number"},
        {bad("\"value\": 5", "\"value\": 9223372036854775808"),
         "symbols[1].value: 9223372036854775808 is not a whole number"},
        {bad("\"file\": -1", "\"file\": -2"),
         "symbols[1].file: -2 is not the index of one of the 1 files"},
        {bad("\"file\": 0, \"line\": 3}", "\"file\": -1, \"line\": 0}"), ""},  // from -D: fine
        {bad("\"line\": 3}", "\"line\": 0}"), "symbols[0].line: 0 is not a line number (1 and up)"},
        {bad("\"address\": 200", "\"address\": -1"),
         "words[0].address: -1 lies outside memory, 0 to 8191"},
        {bad("\"address\": 200", "\"address\": 8192"),
         "words[0].address: 8192 lies outside memory, 0 to 8191"},
        {bad("\"file\": 0, \"line\": 3, \"column\"", "\"file\": 1, \"line\": 3, \"column\""),
         "words[0].file: 1 is not the index of one of the 1 files"},
        {bad("\"file\": 0, \"line\": 3, \"column\"", "\"file\": -1, \"line\": 3, \"column\""),
         "words[0].file: -1 is not the index of one of the 1 files"},
        {bad("\"column\": 9", "\"column\": 0"),
         "words[0].column: 0 is not a column number (1 and up)"},
        {bad("\"column\": 9, ", ""), "words[0].column: missing"},
        {bad("\"kind\": \"instruction\"", "\"kind\": null"),
         "words[0].kind: null is none of instruction, data, literal, link"},
        {bad("{\"file\": 0, \"line\": 4}", "[0, 4]"), "words[0].expanded_from: not an object"},
        {bad("{\"file\": 0, \"line\": 4}", "{\"file\": 3, \"line\": 4}"),
         "words[0].expanded_from.file: 3 is not the index of one of the 1 files"},
        {bad("\"words\": [", "\"words\": [7, "), "words[0]: not an object"},
        {bad("}]}",
             "}, {\"address\": 200, \"file\": 0, \"line\": 5, \"column\": 1, "
             "\"kind\": \"data\"}]}"),
         "words[1].address: a second entry for 200"},
        {std::string(100, '[') + std::string(100, ']'),
         "not a debug map: nested deeper than a debug map"},
    };
    for (const Case& c : cases) {
        DebugMap map;
        // A recognisable entry put in beforehand: with an empty map, a refusal that cleared the
        // caller's data would go unnoticed.
        map.files = {"kept"};
        std::string error;
        const bool ok = parse_debug_map(c.text, "p.map", map, error);
        EXPECT_EQ(ok, c.error.empty()) << c.text;
        if (!c.error.empty()) {
            const std::string expected = "p.map: " + c.error;
            // Cuts off the three dots before comparing, so the JSON library's own wording after
            // the position is left open.
            if (expected.ends_with("..."))
                EXPECT_EQ(error.substr(0, expected.size() - 3),
                          expected.substr(0, expected.size() - 3));
            else
                EXPECT_EQ(error, expected) << c.text;
            EXPECT_EQ(map.files, std::vector<std::string>{"kept"});  // left as it was
        }
    }
}

TEST(DebugMap, FilesThatCannotBeReadAreRefusedByName) {
    const test::TempDir dir("map");
    DebugMap map;
    std::string error;
    EXPECT_FALSE(read_debug_map(dir.path("none.map"), map, error));
    EXPECT_EQ(error, dir.path("none.map") + ": No such file or directory");
    // An empty name is meant to give the temporary directory itself, which can be opened but not
    // read as a file.
    EXPECT_FALSE(read_debug_map(dir.path(""), map, error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    // Must succeed for the next check to mean anything: if the FIFO were absent, the read would
    // fail as for a missing file, and the test of the name alone would still pass.
    ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer opens it. None ever does here, so
    // a plain blocking open would hang the test.
    EXPECT_FALSE(read_debug_map(dir.path("fifo"), map, error));  // and does not wait
    EXPECT_EQ(error.rfind(dir.path("fifo") + ": ", 0), 0u) << error;

    // A map no writer makes: larger than the limit.
    dir.put("huge.map", std::string(kMaxDebugMapBytes + 1, ' '));
    EXPECT_FALSE(read_debug_map(dir.path("huge.map"), map, error));
    // Blanks alone are no valid JSON either, so the exact message matters: it shows that the size,
    // one byte over, caused the refusal and not the parser.
    EXPECT_EQ(error, dir.path("huge.map") + ": larger than the limit of 16 MiB for a debug map");
}

}  // namespace
}  // namespace h112
