// The two passes of the assembler, and between them the references: the
// first pass pulls the lines from the source expander, defines the labels
// and symbols and gives every word its address; then each memory
// reference's target is known, and the literals and links take their
// places in the pools; the second pass builds the words.
#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "asm/assembler.h"
#include "asm/expression.h"
#include "asm/instruction_table.h"
#include "asm/lexer.h"
#include "asm/parser.h"
#include "asm/pool.h"
#include "asm/source_expander.h"
#include "cpu/instructions.h"

namespace h112 {

namespace {

using namespace asm_detail;

// Held in 64 bits, so fits_word compares a value before it is narrowed.
constexpr int64_t kWordMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kWordMax = std::numeric_limits<int32_t>::max();

struct SymbolEntry {
    // An entry without a value still counts as defined: the resolvers find it and return none
    // without reporting the name again.
    std::optional<int64_t> value;  // none when its definition failed: no further errors
    SymbolKind kind = SymbolKind::Label;
    size_t line = 0;  // the line that defines it, in the expander's lines
};

// A statement whose words have their addresses.
struct Placed {
    // Its `text` is a view and not a copy, so the line it points into must stay alive until
    // second_pass has stored the characters.
    Statement s;
    size_t line = 0;     // in the expander's lines
    std::string parent;  // the ordinary label its local names belong to
    int32_t address = 0;
    size_t words = 0;                  // how many it has
    size_t listed = 0;                 // its entry in Assembly::listed
    std::optional<int64_t> target;     // of a memory reference
    std::optional<int32_t> reference;  // the word of a memory reference
};

// Where an address's word came from.
struct Origin {
    size_t line = 0;
    int64_t column = 0;
};

// The page of the word after an instruction at `address`: where its
// current page and its pool lie.
int32_t current_page(int32_t address) {
    // An instruction in the last word of a page, such as 0377, has the following page, 0400, as
    // its current page.
    return next_address(address) & (kBankBit | kPageField);
}

std::string page_range(int32_t page) {
    return octal(page) + "-" + octal(page + kPageWords - 1);
}

// Makes one assembly and is used once: run() fills `out_` in fixed stages that hand data on
// through the members. The first pass fills `symbols_`, `placed_` and `statements_`;
// resolve_reference fills `pools_` and the references; the second pass and store_pools fill the
// image. Diagnostics gather in `pending_` and reach `out_` in finish(), sorted by line. An error
// leaves a value or a word out and does not stop the run, so later stages must cope with empty
// optionals.
class Assembler {
  public:
    Assembler(Assembly& out, const AssembleOptions& options) : out_(out), options_(options) {}

    void run(std::string_view source) {
        // Checked before anything is expanded; the result then has this one diagnostic and no
        // words.
        if (const size_t nul = source.find('\0'); nul != std::string_view::npos) {
            const auto line = std::count(source.begin(),
                                         source.begin() + static_cast<std::ptrdiff_t>(nul), '\n') +
                              1;
            const size_t line_start = source.rfind('\n', nul);
            // The distance from the line end before it is already 1-based: a line end at index 4
            // and a NUL at index 6 give column 2.
            const size_t column = line_start == std::string_view::npos ? nul + 1 : nul - line_start;
            out_.diagnostics.push_back({line,
                                        static_cast<int64_t>(column),
                                        Severity::Error,
                                        "a NUL byte: this is not a text file",
                                        {},
                                        {}});
            return;
        }
        SourceInput input;
        input.main_name = options_.source_name;
        input.main_text = std::string(source);
        input.include_dirs = options_.include_dirs;
        input.definitions = options_.definitions;
        if (options_.files) input.files = *options_.files;
        // Must be set before the first line is read, because map_file numbers the files by it.
        has_definitions_ = !options_.definitions.empty();
        ConditionHooks hooks;
        // Runs inside `expander_->next()`, while the first pass stands between two lines, so it
        // sees exactly the symbols, location and parent label of the lines above.
        hooks.evaluate = [this](std::string_view text, const SourceLine& line, int64_t column) {
            return condition(text, line, column);
        };
        hooks.is_defined = [this](const std::string& name, const SourceLine&) {
            const auto full = qualify_local_name(name, parent_);
            // A symbol whose value failed still counts as defined. A local name with no label
            // above it gives false without an error.
            return full && symbols_.contains(*full);
        };
        expander_.emplace(std::move(input), hooks);
        // Each line goes through the first pass before the next is asked for, since a later IF may
        // depend on a symbol this line defines. The line just delivered is the last in lines().
        while (expander_->next()) {
            take_expander_diagnostics();
            first_pass(expander_->lines().size() - 1);
        }
        take_expander_diagnostics();
        // Has to wait for the last line: only then can a name defined further down be told from
        // one that is not defined at all.
        report_early_uses();
        // A loop of its own, before the second pass: the pools must have all their words before
        // check_pools can compare them with the code, and second_pass merely copies the finished
        // references.
        for (Placed& p : statements_) resolve_reference(p);
        check_pools();
        for (Placed& p : statements_) second_pass(p);
        // Runs after the second pass but does not overwrite it, as words that collide with code
        // are skipped.
        store_pools();
        // Reads the finished image, so it must follow both steps that store words.
        warn_of_pointers();
        finish();
    }

  private:
    // --- Diagnostics ------------------------------------------------------------

    const SourceLine& line_at(size_t index) const { return expander_->lines()[index]; }

    // `order` is the line's place in the expander's sequence, by which finish() sorts. It is
    // passed apart from `line` because an IF is evaluated when its line has no index to look up
    // here.
    void report(const SourceLine& line, size_t order, int64_t column, Severity severity,
                std::string message) {
        add(expander_->at(line, column, severity, std::move(message)), order);
    }
    void error(size_t line, int64_t column, std::string message) {
        report(line_at(line), line, column, Severity::Error, std::move(message));
    }
    void warning(size_t line, int64_t column, std::string message) {
        report(line_at(line), line, column, Severity::Warning, std::move(message));
    }

    void add(const SourceDiagnostic& sd, size_t order) {
        // The limit applies in the order of finding, not of the lines. What exceeds it is counted,
        // and whether an error was among it is remembered for the closing note.
        if (pending_.size() >= kMaxDiagnostics) {
            ++left_out_;
            left_out_error_ = left_out_error_ || sd.severity == Severity::Error;
            return;
        }
        Diagnostic d{sd.line, sd.column, sd.severity, sd.message, {}, {}};
        // The main file is number 0 and leaves the name empty; format_diagnostic then puts in the
        // caller's name.
        if (sd.file != 0) d.file = expander_->file_name(sd.file);
        const std::string full = expander_->format(sd);
        // Drops the first line of the formatted text and keeps each further one: "A\nB\nC" gives B
        // and C. For the last one `end` is npos, which takes the rest and ends the loop.
        for (size_t at = full.find('\n'); at != std::string::npos;) {
            const size_t end = full.find('\n', at + 1);
            d.through.push_back(full.substr(at + 1, end == std::string::npos ? end : end - at - 1));
            at = end;
        }
        pending_.push_back({order, sd.column, std::move(d)});
    }

    // The expander's diagnostics found since the last look, each in order
    // at the line it names.
    void take_expander_diagnostics() {
        // `expander_seen_` stays between calls, so each diagnostic is taken once.
        const auto& found = expander_->diagnostics();
        const auto& lines = expander_->lines();
        for (; expander_seen_ < found.size(); ++expander_seen_) {
            const SourceDiagnostic& d = found[expander_seen_];
            // Used when no delivered line matches: the diagnostic then sorts after the lines
            // delivered so far.
            size_t order = lines.size();
            // Searches from the newest line back. The context is compared too, because the same
            // line of a file can be delivered more than once through expansions.
            for (size_t i = lines.size(); i-- > 0;) {
                if (lines[i].file == d.file && lines[i].line == d.line &&
                    lines[i].context == d.context) {
                    order = i;
                    break;
                }
            }
            add(d, order);
        }
    }

    // "line 5", or "FILE:5" when it is in another file than `here`.
    std::string place(size_t line, size_t here) const {
        const SourceLine& l = line_at(line);
        if (l.file == line_at(here).file) return "line " + std::to_string(l.line);
        return expander_->file_name(l.file) + ":" + std::to_string(l.line);
    }

    // --- Names ------------------------------------------------------------------

    int32_t map_file(int32_t file) const {
        // With definitions from the command line the expander's file 1 holds them, and the results
        // call it -1. The files after it move down by one: 0, 1, 2, 3 become 0, -1, 1, 2. Every
        // file number that goes into the results must pass through here.
        if (file == 0 || !has_definitions_) return file;
        return file == 1 ? -1 : file - 1;
    }
    SourceRef ref(size_t line) const {
        const SourceLine& l = line_at(line);
        const int32_t file = map_file(l.file);
        return {file, file < 0 ? 0 : l.line};
    }

    // Compares with the last use only, which catches a name used twice in one expression. finish()
    // removes the other duplicates, after sorting.
    void note_use(const std::string& name, const SourceRef& where) {
        auto& uses = uses_[name];
        if (uses.empty() || uses.back().file != where.file || uses.back().line != where.line)
            uses.push_back(where);
    }

    // The full name of a name as written under `parent`; nullopt, after an
    // error, for a local name with no label above it.
    std::optional<std::string> full_name(std::string_view spelled, const std::string& parent,
                                         const SourceLine& line, size_t order, int64_t column) {
        auto full = qualify_local_name(spelled, parent);
        if (!full)
            report(line, order, column, Severity::Error,
                   "'" + std::string(spelled) +
                       "' is a local label, but no ordinary label stands above it to hold it");
        return full;
    }

    // Defines a label or a symbol; false if it may not be.
    bool define(const NameAt& n, size_t line, std::optional<int64_t> value, SymbolKind kind) {
        // The checks run from the name alone to the table: reserved names, full local names, a
        // missing parent, then duplicates. The first that fails is the only one reported.
        if (reserved(n.name)) {
            error(line, n.column,
                  "'" + std::string(n.spelled) + "' is " + reserved_kind(n.name) +
                      " and cannot be defined");
            return false;
        }
        // The search starts at index 1 to pass over the "." that begins a local name. .LOOP is
        // accepted; PRINT.LOOP has its "." at 5 and is refused, with .LOOP: as the advice.
        if (n.name.find('.', 1) != std::string::npos) {
            error(line, n.column,
                  "'" + std::string(n.spelled) + "' is a local label's full name: define it as '" +
                      n.name.substr(n.name.find('.', 1)) + ":' under its label");
            return false;
        }
        const auto full = full_name(n.spelled, parent_, line_at(line), line, n.column);
        if (!full) return false;
        if (kind == SymbolKind::Label && !is_parent_label(n.name))
            kind = n.name[0] == '.' ? SymbolKind::Local : SymbolKind::MacroLocal;
        if (kind == SymbolKind::Constant && n.name[0] == '?') kind = SymbolKind::MacroLocal;
        // try_emplace leaves an existing entry alone, so the first definition keeps its value and
        // the message can name its line.
        const auto [it, added] = symbols_.try_emplace(*full, SymbolEntry{value, kind, line});
        if (!added) {
            error(line, n.column,
                  "'" + std::string(n.spelled) + "' is already defined (at " +
                      place(it->second.line, line) + ")");
            return false;
        }
        return true;
    }

    // The resolver of the first pass: only the names defined above.
    Resolver early(const SourceLine& line, size_t order) {
        // The returned function refers to `line` and must not outlive it. An unknown name gives no
        // value and no error yet; it is noted with a copy of the line and of `rule_`, and
        // report_early_uses words the error once every definition is known.
        return [this, &line, order](const Node& n) -> std::optional<int64_t> {
            const auto full = full_name(n.name, parent_, line, order, n.column);
            if (!full) return std::nullopt;
            note_use(*full, {map_file(line.file), line.line});
            if (const auto it = symbols_.find(*full); it != symbols_.end()) return it->second.value;
            early_uses_.push_back({*full, std::string(n.name), line, order, n.column, rule_});
            return std::nullopt;
        };
    }

    // The resolver of the second pass: every name.
    Resolver late(const Placed& p) {
        // Uses the parent label saved in `p`, not `parent_`, which after the first pass stands at
        // the last label of the source. Here an unknown name is an error at once.
        return [this, &p](const Node& n) -> std::optional<int64_t> {
            const auto full = full_name(n.name, p.parent, line_at(p.line), p.line, n.column);
            if (!full) return std::nullopt;
            note_use(*full, ref(p.line));
            if (const auto it = symbols_.find(*full); it != symbols_.end()) return it->second.value;
            error(p.line, n.column, "'" + std::string(n.name) + "' is not defined");
            return std::nullopt;
        };
    }

    std::optional<int64_t> value_of(const Expression& e, std::optional<int64_t> dot,
                                    const Resolver& resolve, const SourceLine& line, size_t order) {
        std::optional<Fault> fault;
        // No value comes back both for a fault, reported here, and for a name the resolver could
        // not give, which has its own report; callers must not report it a second time.
        const auto v = evaluate(e, dot, resolve, fault);
        if (fault) report(line, order, fault->column, Severity::Error, fault->message);
        return v;
    }

    // IF's expression, as the first pass knows the names at its line.
    std::optional<int64_t> condition(std::string_view text, const SourceLine& line,
                                     int64_t column) {
        // The index the next delivered line will take, so these errors sort after those of the
        // lines already read.
        const size_t order = expander_->lines().size();
        std::vector<Token> tokens;
        size_t comment = 0;
        std::optional<Fault> fault = tokenize(text, tokens, comment);
        Expression e;
        size_t pos = 0;
        if (!fault) fault = parse_expression(tokens, pos, e, "IF needs a value");
        if (!fault && tokens[pos].kind != Tok::End)
            fault = Fault{tokens[pos].column, "unexpected '" + std::string(tokens[pos].text) + "'"};
        if (fault) {
            // `text` starts at `column` of its line, and both count from 1: a fault at 3 in a text
            // that starts at 10 stands at 12.
            report(line, order, fault->column + column - 1, Severity::Error, fault->message);
            return std::nullopt;
        }
        // Shifted before the evaluation, because the resolver and evaluate() report with these
        // columns.
        for (Node& n : e.nodes) n.column += column - 1;
        e.column += column - 1;
        rule_ = "IF can use";
        return value_of(e, location_, early(line, order), line, order);
    }

    // --- The first pass -----------------------------------------------------------

    // Parses a line's code into `s`, reporting its first fault; false then.
    // What stands before a fault still counts: its labels are defined, and
    // a word takes its address, so that one error does not bring others.
    bool parse_line(size_t line, std::string_view text, Statement& s) {
        // An overlong line is not cut into tokens at all: it defines no label and takes no
        // address.
        if (text.size() > kMaxSourceLineLength) {
            error(
                line, kMaxSourceLineLength + 1,
                "the line is longer than " + std::to_string(kMaxSourceLineLength) + " characters");
            return false;
        }
        size_t comment = 0;
        std::vector<Token> tokens;
        std::optional<Fault> fault = tokenize(text, tokens, comment);
        std::optional<Fault> parse_fault = parse_statement(tokens, s);
        // The parser also runs on the tokens before a lexer fault, to save the labels and the
        // kind. Its End token then stands at the faulty column, so a complaint about a missing
        // operand there is not earlier, and the lexer's message, which names the cause, is kept.
        if (parse_fault && (!fault || parse_fault->column < fault->column)) fault = parse_fault;
        if (fault) {
            error(line, fault->column, fault->message);
            return false;
        }
        // The lexer does not look into comments, so they are checked here, up to the first control
        // character. The code before it is whole, hence true: the error is reported and the words
        // are still built.
        for (size_t i = comment; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (is_control(c)) {
                error(line, static_cast<int64_t>(i + 1), stray_byte(c));
                return true;
            }
        }
        return true;
    }

    void first_pass(size_t index) {
        const SourceLine& l = line_at(index);
        ListedLine listed;
        listed.line = l.line;
        listed.text = std::string(l.text);
        listed.expanded = l.context != 0;
        Placed p;
        p.line = index;
        // The index this line's entry gets when it is added at the end of the function; store()
        // uses it to append the words.
        p.listed = out_.listed.size();
        if (l.kind == LineKind::Code || l.kind == LineKind::Invocation) {
            const bool whole = parse_line(index, l.code(), p.s);
            Statement& s = p.s;
            // The labels come first, since they stand for the address before the statement moves
            // it on.
            for (const NameAt& label : s.labels) define_label(label, index);
            // Read before the statement is placed, because place_words advances `location_`. An
            // origin or PAGE sets the listed address itself.
            if (location_ && *location_ <= kAddressMask &&
                (!s.labels.empty() || s.kind == Kind::Instruction || s.kind == Kind::Data ||
                 s.kind == Kind::Text || s.kind == Kind::Block))
                listed.address = static_cast<int32_t>(*location_);
            // Taken after the labels, so in PRINT: JMP .LOOP the local name already belongs to
            // PRINT.
            p.parent = parent_;
            const auto address = first_pass(p, whole, listed);
            // A faulty statement has taken its address by now, which keeps the lines after it in
            // place, but it is not built.
            if (address && whole) {
                p.address = *address;
                statements_.push_back(std::move(p));
            }
        }
        // The command line's definitions are no lines of a file: the symbol
        // table shows them.
        if (map_file(l.file) >= 0) out_.listed.push_back(std::move(listed));
    }

    void define_label(const NameAt& label, size_t line) {
        // After a failed origin there is no location; the label is then defined without a value,
        // which keeps its uses from being reported as undefined.
        std::optional<int64_t> value = location_;
        // Reached when the word at 017777 is taken and the location has become 020000. The label
        // keeps its entry but loses the value.
        if (value && *value > kAddressMask) {
            error(line, label.column,
                  "'" + std::string(label.spelled) + "' would stand at " + octal(*value) +
                      ", past the end of memory (017777)");
            value.reset();
        }
        define(label, line, value, SymbolKind::Label);
        // Done even when define() refused the label, so the local names below it do not fall to
        // the label above.
        if (is_parent_label(label.name)) parent_ = label.name;
    }

    // The statement's part of the first pass; the address of its first
    // word when it has words.
    std::optional<int32_t> first_pass(Placed& p, bool whole, ListedLine& listed) {
        Statement& s = p.s;
        const SourceLine& line = line_at(p.line);
        // Starts the sentence that report_early_uses completes; it is set for every line here, and
        // again by condition() for an IF.
        rule_ = s.kind == Kind::Block ? "BLOCK can use" : "'*' and '=' can use";
        // The other kinds go on to the switch even when faulty, so that they take their words.
        if (!whole && (s.kind == Kind::Origin || s.kind == Kind::Assign || s.kind == Kind::Block)) {
            // Where the words go on after a broken origin or BLOCK is not known.
            if (s.kind != Kind::Assign) location_.reset();
            // Defined without a value, so later uses of the name stay quiet.
            if (s.kind == Kind::Assign)
                define(s.assigned, p.line, std::nullopt, SymbolKind::Constant);
            return std::nullopt;
        }
        switch (s.kind) {
            case Kind::Empty: break;
            case Kind::Origin: {
                const auto origin =
                    value_of(s.expression, location_, early(line, p.line), line, p.line);
                // Cleared after the expression has used it as "." and set again only by a good
                // origin. Until then place_words gives no addresses, which avoids a chain of false
                // overlaps.
                location_.reset();
                if (origin && (*origin < 0 || *origin > kAddressMask)) {
                    error(p.line, s.expression.column,
                          "the origin " + octal(*origin) + " lies outside memory (0000-017777)");
                } else if (origin) {
                    location_ = *origin;
                    // A new origin starts a new run of words, and running past the end from there
                    // is worth its own error.
                    past_end_reported_ = false;
                    listed.address = static_cast<int32_t>(*origin);
                }
                break;
            }
            case Kind::Assign: {
                const auto value =
                    value_of(s.expression, location_, early(line, p.line), line, p.line);
                // Called even without a value, so the name exists; the listing shows the value if
                // the definition was accepted.
                if (define(s.assigned, p.line, value, SymbolKind::Constant)) listed.value = value;
                break;
            }
            case Kind::Instruction:
            case Kind::Data: return place_words(p, 1);
            // One word for each character; an empty text takes none.
            case Kind::Text: return place_words(p, s.text.size());
            case Kind::Block: {
                const auto count =
                    value_of(s.expression, location_, early(line, p.line), line, p.line);
                if (!count) break;
                // The upper limit also bounds the loop in place_words, which visits every address
                // of the block.
                if (*count < 0 || *count > kMemoryWords) {
                    error(p.line, s.expression.column,
                          "BLOCK " + std::to_string(*count) + ": the count must be 0 to " +
                              std::to_string(kMemoryWords));
                    break;
                }
                return place_words(p, static_cast<size_t>(*count));
            }
            case Kind::Page:
                // Rounds up to the start of a page and leaves a page start where it is. With pages
                // of 0200 words, 0201 becomes 0400 and 0200 stays 0200. From the last page the
                // result is 020000, past memory: it is not listed, and the next word placed there
                // reports it.
                if (location_) {
                    *location_ = (*location_ + kPageWords - 1) / kPageWords * kPageWords;
                    if (*location_ <= kAddressMask)
                        listed.address = static_cast<int32_t>(*location_);
                }
                break;
        }
        return std::nullopt;
    }

    // Gives the statement's words their addresses; the first that cannot
    // have its address is reported, and then none of them is built. Past
    // the end of memory only the first word is reported, until an origin.
    std::optional<int32_t> place_words(Placed& p, size_t count) {
        // No message here: the line that lost the location has reported its own error.
        if (!location_) return std::nullopt;
        p.words = count;
        // The location moves on before the checks, so the lines after a collision keep the
        // addresses they would have had. With a count of 0 the loop does not run and the address
        // is returned without a claim on it.
        const int64_t first = *location_;
        *location_ += static_cast<int64_t>(count);
        for (int64_t at = first; at < *location_; ++at) {
            if (at > kAddressMask) {
                if (!past_end_reported_) {
                    error(p.line, p.s.column,
                          "the word at " + octal(at) +
                              " lies past the end of memory (017777), and so do those after it");
                }
                past_end_reported_ = true;
                return std::nullopt;
            }
            // The first statement to claim an address keeps it. Addresses this statement claimed
            // before the collision stay claimed, though none of its words will be built.
            const auto [it, added] =
                placed_.try_emplace(static_cast<int32_t>(at), Origin{p.line, p.s.column});
            if (!added) {
                error(p.line, p.s.column,
                      "the address " + octal(at) + " is assembled twice (first at " +
                          place(it->second.line, p.line) + ")");
                return std::nullopt;
            }
        }
        return static_cast<int32_t>(first);
    }

    // The names that "*", "=", BLOCK and IF used before their definition,
    // now that every definition is known.
    void report_early_uses() {
        for (const EarlyUse& u : early_uses_) {
            // True as well for a name whose definition failed, so that name is not called
            // undefined.
            if (symbols_.contains(u.name)) {
                // The rule completes the sentence, and " and " in it chooses the last word: "'*'
                // and '=' can use only the names defined above them", but "IF can use only the
                // names defined above it".
                report(u.line, u.order, u.column, Severity::Error,
                       "'" + u.spelled + "' is defined further down; " + u.rule +
                           " only the names defined above " +
                           (u.rule.find(" and ") != std::string::npos ? "them" : "it"));
            } else {
                report(u.line, u.order, u.column, Severity::Error,
                       "'" + u.spelled + "' is not defined");
            }
        }
    }

    // --- References, literals and links ---------------------------------------------

    void resolve_reference(Placed& p) {
        // Finds the word of a memory reference: a literal goes through the pool, a target in reach
        // is encoded directly, and another in the same bank may go through a link. On every error
        // `p.reference` stays empty, and second_pass then stores nothing at that address.
        const Statement& s = p.s;
        if (s.kind != Kind::Instruction || s.mnemonic->operand != OperandKind::Address) return;
        const auto value = value_of(s.expression, p.address, late(p), line_at(p.line), p.line);
        if (!value) return;
        p.target = value;
        if (s.literal) {
            if (!fits_word(*value, p.line, s.expression.column)) return;
            const int32_t page = current_page(p.address);
            // The pool is that of the instruction's current page, where the reference can reach
            // it. The returned address may be that of a word an earlier line made.
            const auto at = pools_.word_for(page, static_cast<int32_t>(*value), WordKind::Literal,
                                            ref(p.line), pool_origins_.size());
            if (!at) return pool_full(p, page, s.literal_column);
            note_pool_origin(*at, p.line, s.literal_column);
            p.reference = encode_memory_reference(s.mnemonic->code, s.indirect, *at, p.address);
            // With LDA I =EXPR the literal is itself the pointer, so its value is checked here;
            // warn_of_pointers leaves literals out.
            if (s.indirect && (*value < 0 || *value > kWordMask))
                pointer_warning(p, "the literal's value is " + octal(*value), *value);
            return;
        }
        const int64_t target = *value;
        const std::string written = std::string(s.mnemonic->name) + (s.indirect ? " I " : " ") +
                                    (target < 0 ? std::to_string(target) : octal(target));
        if (target < 0 || target > kAddressMask) {
            error(p.line, s.expression.column,
                  written + ": the address lies outside memory (0000-017777)");
            return;
        }
        const auto t = static_cast<int32_t>(target);
        // Empty when the target is neither on page zero nor on the current page of the next word's
        // bank; the rest of the function deals with that case.
        p.reference = encode_memory_reference(s.mnemonic->code, s.indirect, t, p.address);
        if (p.reference) return;
        const int32_t page = current_page(p.address);
        const bool same_bank = (t & kBankBit) == (page & kBankBit);
        std::string message = written + ": the address is neither on " +
                              reachable_pages(p.address) + " of the word after the instruction";
        // A link uses up the one indirect mark a word has, so a reference that is already indirect
        // cannot go through one.
        if (options_.links == LinkPolicy::Refuse || (same_bank && s.indirect)) {
            error(p.line, s.expression.column, message);
            return;
        }
        if (!same_bank) {
            error(p.line, s.expression.column,
                  message +
                      "; it lies in the other bank, which no link reaches: an indirect "
                      "reference adds the running bank to its pointer, so code reaches the "
                      "other bank only by running there");
            return;
        }
        // The link holds the address within its bank, as the processor adds the running bank:
        // 010345 is stored as 0345. With an empty pool, LDA 01000 at 0210 becomes LDA I 0377, and
        // the word at 0377 holds 01000.
        const auto link =
            pools_.word_for(page, t & kWordMask, WordKind::Link, ref(p.line), pool_origins_.size());
        if (!link) return pool_full(p, page, s.expression.column);
        note_pool_origin(*link, p.line, s.column);
        p.reference = encode_memory_reference(s.mnemonic->code, true, *link, p.address);
        // The reference is complete by now; the policy decides just whether the link is mentioned.
        if (options_.links == LinkPolicy::Warn)
            warning(p.line, s.expression.column,
                    written + ": on neither page zero nor the current page (" + page_range(page) +
                        "), reached through a link at " + octal(*link));
    }

    void note_pool_origin(int32_t address, size_t line, int64_t column) {
        // A pool word can serve several lines; the first that asked for it is kept as its origin,
        // for the overlap error and the map.
        if (!pool_origin_of_.contains(address)) {
            pool_origin_of_[address] = pool_origins_.size();
            pool_origins_.push_back({line, column});
        }
    }

    void pool_full(const Placed& p, int32_t page, int64_t column) {
        error(p.line, column,
              "literal pool full: the page " + page_range(page) + " holds " +
                  std::to_string(kMaxPoolWords) +
                  " literals and links already; put PAGE before some of its code to start the "
                  "next page");
    }

    bool fits_word(int64_t value, size_t line, int64_t column) {
        // The lexer allows numbers up to 037777777777, which is 4294967295, so a well-formed
        // number can still be too large here. The limits are those of a signed 32-bit word, not of
        // 12 bits.
        if (value >= kWordMin && value <= kWordMax) return true;
        error(line, column,
              "the value " + std::to_string(value) +
                  " does not fit in a memory word (-2147483648 to 2147483647)");
        return false;
    }

    void pointer_warning(const Placed& p, const std::string& what, int64_t value) {
        // The two addresses in the message come from wrapping the value to the 13 address bits. A
        // pointer of 010200 reaches 010200 from the lower bank; from the upper one 010200 + 010000
        // = 020200 wraps to 0200.
        warning(p.line, p.s.literal ? p.s.literal_column : p.s.expression.column,
                std::string(p.s.mnemonic->name) + " I: " + what +
                    ", outside 0000-07777: an indirect reference adds the running bank (010000 "
                    "in the upper bank) to its pointer, so this one reaches " +
                    octal(value & kAddressMask) + " from the lower bank but " +
                    octal((value + kBankWords) & kAddressMask) +
                    " from the upper one; write the address within its bank, as NAME & 07777");
    }

    // A pool word where code or data stands is an error at the code's line
    // naming the literal or the reference that made the pool word.
    void check_pools() {
        // Runs once all references are resolved, because a pool can grow until the last of them.
        for (const PoolWord& w : pools_.words()) {
            const auto it = placed_.find(w.address);
            if (it == placed_.end()) continue;
            // at() relies on resolve_reference having called note_pool_origin for each word it got
            // from the pools.
            const Origin& made = pool_origins_[pool_origin_of_.at(w.address)];
            // Clearing the low bits gives the page's start, as a page is a power of two long: 0377
            // gives 0200.
            const int32_t page = w.address & ~(kPageWords - 1);
            error(it->second.line, it->second.column,
                  "the word at " + octal(w.address) + " overlaps the pool of the page " +
                      page_range(page) + ", which holds there the " +
                      (w.kind == WordKind::Literal ? "literal" : "link") + " of " +
                      place(made.line, it->second.line) +
                      " (a pool grows down from its page's last word); move the code or the data "
                      "(PAGE starts the next page)");
        }
    }

    void store_pools() {
        for (const PoolWord& w : pools_.words()) {
            // check_pools has reported this collision; the code's word stays in the image and the
            // pool word is left out of the pool list.
            if (placed_.contains(w.address)) continue;
            const Origin& made = pool_origins_[pool_origin_of_.at(w.address)];
            // Passed without a listing entry, since the listing shows the pools in a table of
            // their own, from `out_.pool`.
            store(w.address, w.value, w.kind, made.line, made.column);
            out_.pool.push_back(w);
        }
    }

    void warn_of_pointers() {
        for (const Placed& p : statements_) {
            const Statement& s = p.s;
            if (s.kind != Kind::Instruction || !s.indirect || s.literal || !p.target ||
                !p.reference)
                continue;
            // In range: for a reference that is not a literal, `p.reference` is set only after the
            // target was found to lie within memory.
            const auto at = static_cast<size_t>(*p.target);
            // Looks at data words alone. An instruction, a pool word or an address with nothing
            // assembled is passed over, and the value judged is the one assembled, not what a
            // running program may put there.
            if (kinds_[at] != Stored::Data) continue;
            const int32_t value = out_.image[at];
            if (value < 0 || value > kWordMask)
                pointer_warning(p, "the pointer at " + octal(*p.target) + " holds " + octal(value),
                                value);
        }
    }

    // --- The second pass ------------------------------------------------------------------

    void second_pass(const Placed& p) {
        const Statement& s = p.s;
        const int32_t address = p.address;
        switch (s.kind) {
            case Kind::Text:
                for (size_t i = 0; i < s.text.size(); ++i) {
                    store(address + static_cast<int32_t>(i), static_cast<unsigned char>(s.text[i]),
                          WordKind::Data, p.line, s.text_column + static_cast<int64_t>(i),
                          p.listed);
                }
                return;
            case Kind::Block: {
                // The zeros are stored and not just assumed, so the block counts as assembled and
                // has its place in the map and on a tape.
                for (int32_t i = 0; i < static_cast<int32_t>(p.words); ++i)
                    store(address + i, 0, WordKind::Data, p.line, s.column, p.listed);
                return;
            }
            case Kind::Data: {
                // "." is the word's own address here, and names may be defined anywhere in the
                // source, unlike in the first pass.
                const auto value =
                    value_of(s.expression, address, late(p), line_at(p.line), p.line);
                if (value && fits_word(*value, p.line, s.expression.column))
                    store(address, static_cast<int32_t>(*value), WordKind::Data, p.line, s.column,
                          p.listed);
                return;
            }
            // What is left is an instruction: a statement without words does not get into
            // `statements_`.
            default: break;
        }
        // Stays empty when the operand failed; the address then remains unassembled, although
        // `placed_` still holds it.
        std::optional<int32_t> word;
        switch (s.mnemonic->operand) {
            case OperandKind::None: word = s.mnemonic->code; break;
            case OperandKind::Address: word = p.reference; break;
            case OperandKind::Count: {
                const auto count =
                    value_of(s.expression, address, late(p), line_at(p.line), p.line);
                if (!count) break;
                if (*count < 0 || *count > kMaxShiftCount) {
                    error(p.line, s.expression.column,
                          std::string(s.mnemonic->name) + " " + std::to_string(*count) +
                              ": the count must be 0 to 15");
                    break;
                }
                // The shift's code has count 0 in it, so the checked count of 0 to 15 can be put
                // into the four low bits by OR: a count of 5 sets 0101 there.
                word = s.mnemonic->code | static_cast<int32_t>(*count);
                break;
            }
        }
        if (word) store(address, *word, WordKind::Instruction, p.line, s.column, p.listed);
    }

    // None comes first, so the zeroed `kinds_` says "nothing stored" for every address.
    enum class Stored : uint8_t { None, Instruction, Data, Pool };

    void store(int32_t address, int32_t word, WordKind kind, size_t line, int64_t column,
               std::optional<size_t> listed = std::nullopt) {
        // The one place that writes a word: image, assembled bit, kind, listing and map entry are
        // set together so that they agree. The address must lie within memory, which place_words
        // and the pools see to before a call.
        const auto index = static_cast<size_t>(address);
        out_.image[index] = word;
        out_.assembled.set(index);
        kinds_[index] = kind == WordKind::Instruction ? Stored::Instruction
                        : kind == WordKind::Data      ? Stored::Data
                                                      : Stored::Pool;
        // Words are added in the order of the calls, so second_pass must store a statement's words
        // by rising address for the listing to number them correctly.
        if (listed) out_.listed[*listed].words.push_back(word);
        const SourceLine& l = line_at(line);
        MapWord w;
        w.address = address;
        w.file = map_file(l.file);
        w.line = l.line;
        w.column = expander_->source_column(l, column);
        w.kind = kind;
        // Walks outward from the line's own context, where 0 means none, and stops at the first
        // macro: in nested macros that is the innermost one. Contexts of other kinds are stepped
        // over.
        for (int32_t c = l.context; c != 0; c = expander_->context(c).parent) {
            const Context& level = expander_->context(c);
            if (level.kind == Context::Kind::Macro) {
                w.expanded_from = SourcePlace{map_file(level.file), level.line};
                break;
            }
        }
        words_[index] = w;
    }

    // --- The results --------------------------------------------------------------------

    void finish() {
        for (int32_t f = 0; f < static_cast<int32_t>(expander_->file_count()); ++f) {
            // Names are added in file order without the command line's, so the index of each name
            // equals the number map_file gives.
            if (map_file(f) >= 0) out_.files.push_back(expander_->file_name(f));
        }
        out_.map.files = out_.files;
        for (const auto& [name, entry] : symbols_) {
            // A symbol without a value had an error; it appears neither in the symbol table nor in
            // the map.
            if (!entry.value) continue;
            Symbol s{name, *entry.value, entry.kind, ref(entry.line), {}};
            if (const auto it = uses_.find(name); it != uses_.end()) {
                s.used = it->second;
                // The uses were collected stage by stage: first pass, references, second pass.
                // They are not in line order until sorted, and unique() removes only neighbours,
                // so the sort must come first.
                std::stable_sort(s.used.begin(), s.used.end(),
                                 [](const SourceRef& a, const SourceRef& b) {
                                     return a.file != b.file ? a.file < b.file : a.line < b.line;
                                 });
                s.used.erase(std::unique(s.used.begin(), s.used.end(),
                                         [](const SourceRef& a, const SourceRef& b) {
                                             return a.file == b.file && a.line == b.line;
                                         }),
                             s.used.end());
            }
            out_.map.symbols.push_back({name, s.value, s.kind, s.defined.file, s.defined.line});
            out_.symbols.push_back(std::move(s));
        }
        // Going by address puts the map's words in rising order; entries of `words_` without an
        // assembled word are empty and left out.
        for (size_t a = 0; a < words_.size(); ++a) {
            if (out_.assembled.test(a)) out_.map.words.push_back(words_[a]);
        }
        // Stable, so diagnostics with the same line and column stay in the order they were found.
        std::stable_sort(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
            return a.order != b.order ? a.order < b.order : a.column < b.column;
        });
        for (Pending& p : pending_) out_.diagnostics.push_back(std::move(p.diagnostic));
        left_out_ += expander_->diagnostics_left_out();
        // The expander tells only how many it left out, so they are taken to include an error.
        left_out_error_ = left_out_error_ || expander_->diagnostics_left_out() > 0;
        if (left_out_ > 0 && !out_.diagnostics.empty()) {
            // Said where the last one shown stands, so that it comes last.
            Diagnostic note = out_.diagnostics.back();
            // An error if one was left out, so that has_errors() does not answer false because of
            // the limit.
            note.severity = left_out_error_ ? Severity::Error : Severity::Warning;
            note.message = std::to_string(left_out_) +
                           " more errors and warnings are left out: " + "only the first " +
                           std::to_string(kMaxDiagnostics) + " found are shown";
            out_.diagnostics.push_back(std::move(note));
        }
    }

    struct EarlyUse {
        std::string name;  // in full
        std::string spelled;
        // A copy, because the use is reported after the whole source is read, long after the
        // resolver's reference to the line is gone.
        SourceLine line;
        size_t order;
        int64_t column;
        std::string rule;  // who needs the value: "'*' and '=' can use"
    };
    struct Pending {
        size_t order;  // of its line among the expander's
        int64_t column;
        Diagnostic diagnostic;
    };

    Assembly& out_;
    const AssembleOptions& options_;
    // Empty until run() has its input together; the helpers that look up a line must not be called
    // before that.
    std::optional<SourceExpander> expander_;
    bool has_definitions_ = false;
    size_t expander_seen_ = 0;
    size_t left_out_ = 0;          // diagnostics past kMaxDiagnostics
    bool left_out_error_ = false;  // and whether an error is among them
    std::vector<Pending> pending_;
    std::vector<Placed> statements_;
    // finish() takes its sorted output from this order.
    std::map<std::string, SymbolEntry> symbols_;  // by full name, sorted
    std::map<std::string, std::vector<SourceRef>> uses_;
    // Claims made in the first pass. `out_.assembled` instead marks the words really stored, so an
    // address can be claimed and yet not assembled.
    std::unordered_map<int32_t, Origin> placed_;  // address -> the line of its word
    std::vector<EarlyUse> early_uses_;
    Pools pools_;
    std::vector<Origin> pool_origins_;
    // Address of a pool word to its index in `pool_origins_`.
    std::unordered_map<int32_t, size_t> pool_origin_of_;
    std::array<Stored, kMemoryWords> kinds_{};
    // By address; an entry means something only where the assembled bit is set.
    std::vector<MapWord> words_ = std::vector<MapWord>(kMemoryWords);
    std::string rule_;                     // of the expression being evaluated early
    std::string parent_;                   // the nearest ordinary label above
    // Assembly starts at address 0 when no origin is given. The value may run past 017777; the
    // checks stand where it is used.
    std::optional<int64_t> location_ = 0;  // none after a failed origin
    bool past_end_reported_ = false;
};

}  // namespace

bool Assembly::has_errors() const {
    return std::any_of(diagnostics.begin(), diagnostics.end(),
                       [](const Diagnostic& d) { return d.severity == Severity::Error; });
}

bool Assembly::has_warnings() const {
    return std::any_of(diagnostics.begin(), diagnostics.end(),
                       [](const Diagnostic& d) { return d.severity == Severity::Warning; });
}

Assembly assemble(std::string_view source, const AssembleOptions& options) {
    Assembly out;
    // The assembler writes straight into `out` and keeps references to it and to `options` for
    // this one statement.
    Assembler(out, options).run(source);
    return out;
}

Assembly assemble(std::string_view source) {
    return assemble(source, AssembleOptions{});
}

}  // namespace h112
