/*
 * Turns a main source, its INCLUDEs, macros and conditionals into one stream of lines, which the
 * caller draws from next() until it returns nullptr. A stack of frames holds what is being read:
 * pull_raw() takes a line from the top frame, substituting arguments if it is a macro, and
 * process() classifies it, perhaps pushing a frame whose lines then come next. Conditionals belong
 * to the frame that opened them, and end_frame() reports those left open. Lines view strings kept
 * in texts_, and contexts and column maps lead a diagnostic back to what was written.
 */
#include "asm/source_expander.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "asm/instruction_table.h"

namespace h112 {

namespace {

// Written in capitals, because is_expander_directive() raises a name to capitals before it
// compares.
constexpr std::string_view kDirectives[] = {"INCLUDE", "MACRO",  "ENDM", "IF",
                                            "IFDEF",   "IFNDEF", "ELSE", "ENDIF"};

// The statements of the passes that are neither mnemonics nor directives
// here; a macro named like one could never be invoked.
constexpr std::string_view kStatementWords[] = {"TEXT", "BLOCK", "PAGE"};

// The name of the pseudo-file that holds the -D definitions.
constexpr std::string_view kDefinitionsFile = "-D";

std::string upper(std::string_view text) {
    std::string out(text);
    // toupper is undefined for a negative value other than EOF, which a byte above 0x7F is where
    // char is signed; hence the cast.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_name_char(char c) {
    return is_letter(c) || (c >= '0' && c <= '9') || c == '_';
}
// The characters of a word as the expander sees it: a name, and the
// marks of local names (.LOOP, SUB.LOOP) and of a macro's own (?LOOP#3).
bool is_word_char(char c) {
    return is_name_char(c) || c == '.' || c == '?' || c == '#';
}
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Stricter than is_word_char: the marks '.', '?' and '#' are refused, so neither a definition by
// -D nor a macro's parameter can be a local name.
bool is_name(std::string_view text) {
    if (text.empty() || !is_letter(text[0])) return false;
    for (const char c : text)
        if (!is_name_char(c)) return false;
    return true;
}

// Gives text.size() when nothing but blanks is left, so a caller must check the bound before it
// reads the character there.
size_t skip_blanks(std::string_view text, size_t i) {
    while (i < text.size() && is_blank(text[i])) ++i;
    return i;
}

size_t name_end(std::string_view text, size_t i) {
    while (i < text.size() && is_name_char(text[i])) ++i;
    return i;
}

// Past a character ('A') or a text ("...") that starts at text[i]: a
// quote that does not make a character is a character of its own, and a
// text without its closing quote runs to the end of the line.
size_t skip_quoted(std::string_view text, size_t i) {
    // text[i] must be a quote. The character ';' written in quotes moves three places, so its
    // semicolon starts no comment, while a lone quote moves one place and what follows is read as
    // usual.
    if (text[i] == '\'') return i + 2 < text.size() && text[i + 2] == '\'' ? i + 3 : i + 1;
    const size_t close = text.find('"', i + 1);
    return close == std::string_view::npos ? text.size() : close + 1;
}

// Where the comment of a line starts, or its length.
size_t comment_start(std::string_view text, size_t from = 0) {
    // `from` must lie outside any quoted text, or its closing quote would be taken for an opening
    // one.
    size_t i = from;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ';') return i;
        i = c == '\'' || c == '"' ? skip_quoted(text, i) : i + 1;
    }
    return text.size();
}

std::string_view trim_end(std::string_view text) {
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// A line as the expander reads it: labels, a first word, perhaps a second.
}  // namespace

namespace source_expander_detail {

// The words are views into the line given to shape_of(), so that text must outlive the Shape.
// Offsets count from 0, and a column in a message is an offset plus 1.
struct Shape {
    size_t labels_at = std::string_view::npos;  // the first label's offset, if any
    size_t first_at = 0;                        // the statement's offset
    std::string_view first;                     // its first word, when a name
    std::string_view second;                    // the word after it, when a name
    size_t second_at = 0;
    std::string_view rest;  // after the first word and its blanks, to the comment
    size_t rest_at = 0;
};

}  // namespace source_expander_detail

namespace {

using source_expander_detail::Shape;

// For "LOOP: PRINT X, Y ; GO" this gives labels_at 0, first_at 6, first "PRINT", rest_at 12, rest
// "X, Y" and second "X". A statement that does not begin with a letter leaves `first` empty and
// stands whole in `rest`.
Shape shape_of(std::string_view text) {
    Shape s;
    size_t i = skip_blanks(text, 0);
    // Takes any number of labels, each a word with a colon after it and perhaps blanks between.
    // The first word without a colon is left where it is, as the start of the statement.
    for (;;) {
        size_t end = i;
        while (end < text.size() && is_word_char(text[end])) ++end;
        if (end == i) break;
        const size_t colon = skip_blanks(text, end);
        if (colon >= text.size() || text[colon] != ':') break;
        if (s.labels_at == std::string_view::npos) s.labels_at = i;
        i = skip_blanks(text, colon + 1);
    }
    s.first_at = i;
    // The comment is looked for from the statement on; the labels already passed hold neither
    // quotes nor semicolons.
    const size_t stop = comment_start(text, i);
    if (i < text.size() && is_letter(text[i])) {
        const size_t end = name_end(text, i);
        s.first = text.substr(i, end - i);
        i = skip_blanks(text, end);
    }
    s.rest_at = i < stop ? i : stop;
    s.rest = trim_end(text.substr(s.rest_at, stop - s.rest_at));
    if (!s.first.empty() && !s.rest.empty() && is_letter(s.rest[0])) {
        s.second_at = s.rest_at;
        s.second = s.rest.substr(0, name_end(s.rest, 0));
    }
    return s;
}

bool is_word(std::string_view word, std::string_view capitals) {
    return !word.empty() && upper(word) == capitals;
}

bool is_macro_definition(const Shape& s) {
    // `second` stops at the first character that cannot be in a name, so "MACRO.X" would give
    // "MACRO" too. The check on the character after it refuses such a longer word.
    return !s.first.empty() && is_word(s.second, "MACRO") &&
           (s.second.size() == s.rest.size() || !is_word_char(s.rest[s.second.size()]));
}

// A piece of a list split at its commas: its text, trimmed, and its offset.
struct Piece {
    // The offset counts from the start of the whole line rather than of the list, so that a
    // message can point at the piece.
    std::string_view text;
    size_t at;
};

// Splits at the commas outside quotes and parentheses; nothing at all
// gives no pieces.
std::vector<Piece> split_commas(std::string_view text, size_t offset) {
    std::vector<Piece> pieces;
    if (text.empty()) return pieces;
    size_t start = 0;
    int depth = 0;
    // Trims both ends of the piece that runs from `start` to `end`. A piece of blanks, or nothing
    // between two commas, is still added as an empty one, so "A,,B" gives three pieces and "A,"
    // gives two.
    auto add = [&](size_t end) {
        const size_t b = skip_blanks(text, start);
        const size_t e = b < end ? b + trim_end(text.substr(b, end - b)).size() : b;
        pieces.push_back({text.substr(b, e - b), offset + b});
    };
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            i = skip_quoted(text, i);
            continue;
        }
        if (c == '(') ++depth;
        // A closing parenthesis without an opening one is ignored, so that it cannot take the
        // depth below zero and hide the commas after it.
        if (c == ')' && depth > 0) --depth;
        if (c == ',' && depth == 0) {
            add(i);
            start = i + 1;
        }
        ++i;
    }
    add(text.size());
    return pieces;
}

// Gives the phrase that a message puts after "is" or "like", or an empty string when the name is
// free to use. Definitions by -D, macro names and parameters are all checked through it.
std::string reserved_as(std::string_view name) {
    const std::string capitals = upper(name);
    if (find_mnemonic(capitals)) return "the mnemonic " + capitals;
    if (is_expander_directive(capitals)) return "the directive " + capitals;
    for (const std::string_view word : kStatementWords)
        if (capitals == word) return "the statement " + capitals;
    if (is_reserved_name(capitals)) return "the reserved word " + capitals;
    return {};
}

std::string directory_of(const std::string& file) {
    const size_t slash = file.rfind('/');
    // The slash is kept, so a name can be appended directly; a file without a folder gives an
    // empty prefix and stays relative to the working directory.
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string count_text(size_t n, std::string_view one) {
    return std::to_string(n) + " " + std::string(one) + (n == 1 ? "" : "s");
}

}  // namespace

bool is_expander_directive(std::string_view name) {
    const std::string capitals = upper(name);
    for (const std::string_view d : kDirectives)
        if (capitals == d) return true;
    return false;
}

std::optional<std::string> qualify_local_name(std::string_view name, std::string_view parent) {
    // ".loop" under the parent "print" becomes "PRINT.LOOP". A lone "." counts as an ordinary name
    // here, and an ordinary name needs no parent.
    if (name.size() < 2 || name[0] != '.') return upper(name);
    // A local name before any parent label has no full name, which the caller must tell apart from
    // an ordinary result.
    if (parent.empty()) return std::nullopt;
    return upper(parent) + upper(name);
}

bool is_parent_label(std::string_view name) {
    // Looks at the first character only: .LOOP and ?LOOP are no parents, while PRINT is one.
    return !name.empty() && name[0] != '.' && name[0] != '?';
}

FileAccess host_files() {
    FileAccess access;
    access.identify = [](const std::string& path) {
        namespace fs = std::filesystem;
        std::error_code ec;
        // An empty string is how a path that leads to no file is told to include(), which then
        // tries the next directory.
        if (!fs::exists(fs::status(path, ec)) || ec) return std::string();
        // The canonical path resolves links and "..", so that one file reached by two spellings
        // has one identity. The check for cycles and the reuse of texts already read both compare
        // it.
        const fs::path canonical = fs::canonical(path, ec);
        if (!ec) return canonical.string();
        return fs::absolute(path, ec).lexically_normal().string();
    };
    access.read = [](const std::string& path) {
        FileRead r;
        r.ok = read_source(path, r.text, r.error);
        // A failed read hands back no partial text, only the error.
        if (!r.ok) r.text.clear();
        return r;
    };
    return access;
}

SourceExpander::SourceExpander(SourceInput input, ConditionHooks hooks)
    : input_(std::move(input)), hooks_(std::move(hooks)) {
    // Checked before anything is read, since conditional() and include() call these functions
    // without testing them again.
    if (!hooks_.evaluate || !hooks_.is_defined)
        throw std::invalid_argument("SourceExpander: both condition hooks must be given");
    if (!input_.files.identify || !input_.files.read)
        throw std::invalid_argument("SourceExpander: the file access must be given");
    texts_.push_back(std::move(input_.main_text));
    // A main text that no file holds (given from elsewhere) is a file of its
    // own, which no INCLUDE can name.
    std::string identity = input_.files.identify(input_.main_name);
    if (identity.empty()) identity = "\x01" + input_.main_name;
    files_.push_back({input_.main_name, std::move(identity), texts_.back()});
    // Context 0 is the top level. Its place at the front matters: a context of 0 ends the walk in
    // format() and in stop_for_size(), and exempts a line from the limit on expanded lines.
    contexts_.emplace_back();
    Frame main;
    frames_.push_back(main);

    if (input_.definitions.empty()) return;
    // Each definition a line of the pseudo-file, so that the passes read
    // NAME=EXPR as they read it in a source; one in error is a blank line.
    std::string text;
    std::vector<std::pair<int64_t, std::string>> faults;
    int64_t number = 0;
    for (const std::string& d : input_.definitions) {
        ++number;
        const size_t equals = d.find('=');
        // Without '=' `equals` is npos and substr takes the whole definition as the name. Blanks
        // before the '=' are allowed, blanks before the name are not.
        const std::string_view name = trim_end(std::string_view(d).substr(0, equals));
        std::string fault;
        if (!is_name(name)) {
            fault = "-D " + d +
                    ": a definition is NAME or NAME=EXPR, the name a letter, then "
                    "letters, digits and _";
        } else if (!reserved_as(name).empty()) {
            fault = "-D " + d + ": '" + upper(name) + "' is " + reserved_as(name) +
                    " and cannot be defined";
        } else if (equals != std::string::npos &&
                   d.find_first_not_of(" \t", equals + 1) == std::string::npos) {
            fault = "-D " + d + ": give a value after '=' (or none, for 1)";
        } else if (d.find_first_of("\r\n") != std::string::npos) {
            fault = "-D: a definition is one line";
        }
        if (!fault.empty()) {
            faults.emplace_back(number, std::move(fault));
            text += '\n';
            continue;
        }
        // A bare NAME becomes "NAME=1".
        text += equals == std::string::npos ? d + "=1" : d;
        text += '\n';
    }
    texts_.push_back(std::move(text));
    // These definitions take index 1 in files_, right after the main file at 0; the errors and the
    // frame below rely on that number.
    files_.push_back({std::string(kDefinitionsFile), std::string(), texts_.back()});
    for (auto& [line, message] : faults) error_at(1, line, 0, 1, std::move(message));
    Frame definitions;
    definitions.file = 1;
    // Pushed above the main file, so next() reads the definitions to their end first, and the
    // names stand before the first line of the source.
    frames_.push_back(definitions);
}

// --- Reading the lines ------------------------------------------------------

const SourceLine* SourceExpander::next() {
    // A pass of the loop may yield no line: a frame that has run out is closed and the one below
    // goes on where it stopped, and a line grown too long is reported and dropped.
    while (!stopped_ && !frames_.empty()) {
        Raw raw;
        if (!pull_raw(raw)) {
            end_frame();
            continue;
        }
        // Lines of the main file and of the -D definitions have context 0 and are not counted. The
        // count runs over the whole assembly, not per macro, so macros that are short but multiply
        // each other reach it too.
        if (raw.context != 0 && ++counted_lines_ > kMaxExpandedLines) {
            stop_for_size(raw.context);
            break;
        }
        // Only a macro's line is measured here. pull_raw() pops no frame, so the top one is still
        // the macro that gave the line, and its name can be quoted.
        if (!raw.from_file && raw.text.size() > kMaxSourceLineLength) {
            error_at(raw.file, raw.line, raw.context, 1,
                     "with its arguments this line of the macro " + frames_.back().macro->name +
                         " grows to " + std::to_string(raw.text.size()) +
                         " characters, past the limit of " + std::to_string(kMaxSourceLineLength) +
                         ": give shorter arguments");
            continue;
        }
        if (const SourceLine* line = process(raw)) return line;
    }
    return nullptr;
}

bool SourceExpander::pull_raw(Raw& raw) {
    Frame& f = frames_.back();
    raw.context = f.context;
    if (!f.is_macro) {
        const std::string_view text = file_entry(f.file).text;
        // A newline at the very end makes no further empty line: after "A\n" the offset is 2, the
        // size of the text, and the file is done.
        if (f.offset >= text.size()) return false;
        size_t end = text.find('\n', f.offset);
        if (end == std::string_view::npos) end = text.size();
        raw.text = text.substr(f.offset, end - f.offset);
        // Lines that end in CR LF lose the CR, which would otherwise count as part of the
        // statement.
        if (!raw.text.empty() && raw.text.back() == '\r') raw.text.remove_suffix(1);
        // For a last line without a newline this is one past the size, which is why the test above
        // is >= and not ==.
        f.offset = end + 1;
        raw.file = f.file;
        raw.line = ++f.line;
        raw.columns = -1;
        raw.from_file = true;
        return true;
    }
    if (f.body_index >= f.macro->body.size()) return false;
    const BodyLine& body = f.macro->body[f.body_index++];
    // The line keeps the place where the body was written. Where the macro was invoked is known
    // from the context.
    raw.file = body.file;
    raw.line = body.line;
    raw.from_file = false;
    substitute(f, body.text, raw);
    return true;
}

// The body line with each parameter replaced by its argument and each
// ?NAME made ?NAME#N; the comment stays as written.
void SourceExpander::substitute(const Frame& f, std::string_view text, Raw& raw) {
    // Computed on the body as written, before any argument goes in, so the loop never looks for
    // parameters in the comment.
    const size_t stop = comment_start(text);
    std::string out;
    std::vector<Segment> segments;
    size_t i = 0;
    while (i < stop) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            // Quoted characters and texts are copied whole, so a parameter's name inside them is
            // not replaced.
            const size_t end = skip_quoted(text, i);
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (!is_word_char(c)) {
            out += c;
            ++i;
            continue;
        }
        size_t end = i;
        while (end < stop && is_word_char(text[end])) ++end;
        // The whole word is compared, marks included: with a parameter A, "A.X" and "AB" stay as
        // they are. An argument put in is not searched again, so one that spells another
        // parameter's name is not replaced in its turn.
        const std::string_view word = text.substr(i, end - i);
        const auto out_begin = static_cast<int64_t>(out.size() + 1);
        const auto column = static_cast<int64_t>(i + 1);
        bool changed = false;
        if (is_letter(word[0])) {
            const std::string capitals = upper(word);
            for (size_t p = 0; p < f.macro->params.size(); ++p) {
                if (f.macro->params[p] == capitals) {
                    // invoke() has made sure there are as many arguments as parameters, so the
                    // index is in range.
                    out += f.args[p];
                    changed = true;
                    break;
                }
            }
        } else if (word[0] == '?' && word.size() > 1 && is_letter(word[1])) {
            // The number goes right after the name: in expansion 3, ?LOOP becomes ?LOOP#3. Each
            // expansion has its own number, so the labels of two invocations do not collide.
            const size_t local = name_end(word, 1);
            out.append(word.substr(0, local));
            out += '#';
            out += std::to_string(f.expansion);
            out.append(word.substr(local));
            changed = true;
        }
        if (changed) {
            // Records the columns the replacement takes in the new text, from 1 with the end
            // excluded, beside the word's column and length in the body. In "LDA A,X" with A given
            // as "BUF+1" this is 5 to 10 for column 5, length 1.
            segments.push_back({out_begin, static_cast<int64_t>(out.size() + 1), column,
                                static_cast<int64_t>(word.size())});
        } else {
            out.append(word);
        }
        i = end;
    }
    out.append(text.substr(stop));
    raw.columns = -1;
    // A line in which nothing was replaced gets no map, and its columns stay -1, meaning they are
    // those of the source.
    if (!segments.empty()) {
        raw.columns = static_cast<int32_t>(column_maps_.size());
        column_maps_.push_back(std::move(segments));
    }
    // The new text must be kept, because the line handed out is a view of it and outlives this
    // call.
    texts_.push_back(std::move(out));
    raw.text = texts_.back();
}

void SourceExpander::end_frame() {
    const size_t frame = frames_.size() - 1;
    const Frame& f = frames_.back();
    // Conditionals of this frame lie on top of the stack, since those of frames above it were
    // taken off when they ended. Removing them here keeps an IF left open in one file from
    // skipping lines of the file that included it.
    while (!conditionals_.empty() && conditionals_.back().frame == frame) {
        const Conditional& c = conditionals_.back();
        if (f.is_macro) {
            // `where` is the line of the IF itself, so the message points at the opening and not
            // at the end of the file.
            error(c.where, c.column,
                  "IF without ENDIF in the body of the macro " + f.macro->name +
                      ": close it with ENDIF before the ENDM");
        } else {
            error(c.where, c.column,
                  "IF without ENDIF: an IF opened in " + file_entry(f.file).name +
                      " closes in it, with ENDIF");
        }
        conditionals_.pop_back();
    }
    if (!f.is_macro) {
        if (recording_ != nullptr) {
            const Macro& m = *recording_;
            error_at(m.file, m.line, m.context, m.column,
                     "the macro " + m.name + " has no ENDM: its definition runs to the end of " +
                         file_entry(f.file).name + "; end it with ENDM");
            // Recording stops with the file, or the lines of the including file would go on into
            // the macro's body. The macro stays incomplete, and invoke() refuses it.
            recording_ = nullptr;
        }
        // A definition skipped in an inactive branch also ends with its file, even without an
        // ENDM.
        skipping_definition_ = false;
    }
    frames_.pop_back();
}

void SourceExpander::stop_for_size(int32_t innermost) {
    // Named at the outermost INCLUDE or invocation, the one the top level
    // wrote.
    int32_t outermost = innermost;
    while (context(outermost).parent != 0) outermost = context(outermost).parent;
    const Context& c = context(outermost);
    const std::string what = c.kind == Context::Kind::Macro ? "the expansion of " + c.macro
                                                            : std::string("this INCLUDE");
    error_at(c.file, c.line, c.parent, c.column,
             what + " makes more than " + std::to_string(kMaxExpandedLines) +
                 " lines of macros and includes, and the assembly stops there: does a macro "
                 "invoke others without end?");
    stopped_ = true;
}

// Called once for a raw line, whatever becomes of it, so skipped lines and definitions are handed
// out too, marked by their kind.
const SourceLine& SourceExpander::emit(const Raw& raw, LineKind kind, size_t code_length) {
    SourceLine line;
    line.text = raw.text;
    line.code_length = static_cast<uint32_t>(code_length);
    line.kind = kind;
    line.file = raw.file;
    line.line = raw.line;
    line.context = raw.context;
    line.columns = raw.columns;
    lines_.push_back(line);
    return lines_.back();
}

namespace {

// A message as printable text: a byte of the source it quotes that is not
// (a control character, a byte above 0x7E) shows as \xNN.
std::string printable(std::string message) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : message) {
        const auto b = static_cast<unsigned char>(c);
        // Outside this range a byte shows as two hex digits, the high half first: a tab, 9,
        // becomes \x09.
        if (b >= 0x20 && b <= 0x7e) {
            out += c;
        } else {
            out += std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
        }
    }
    return out;
}

}  // namespace

// Takes a place in the source as it was written. For a column in the text of an expanded line use
// error(), which maps it back first.
void SourceExpander::error_at(int32_t file, int64_t line, int32_t context, int64_t column,
                              std::string message) {
    keep({file, line, column, Severity::Error, printable(std::move(message)), context});
}

void SourceExpander::error(const SourceLine& line, int64_t column, std::string message) {
    keep(at(line, column, Severity::Error, printable(std::move(message))));
}

void SourceExpander::keep(SourceDiagnostic d) {
    // Past the limit a diagnostic is counted but not kept, so the number left out can still be
    // told.
    if (diagnostics_.size() < kMaxDiagnostics) {
        diagnostics_.push_back(std::move(d));
    } else {
        ++diagnostics_left_out_;
    }
}

bool SourceExpander::active() const {
    // The innermost conditional is enough, since one opened within a skipped branch can never
    // become active itself.
    return conditionals_.empty() || conditionals_.back().active;
}

std::string SourceExpander::site(int32_t file, int64_t line) const {
    return file_entry(file).name + ":" + std::to_string(line);
}

// --- One line -----------------------------------------------------------------

const SourceLine* SourceExpander::process(const Raw& raw) {
    const Shape s = shape_of(raw.text);
    const std::string first = upper(s.first);
    // The order of the tests in this method matters. A definition being recorded takes every line
    // first, so an IF in a body is stored and evaluated at each expansion instead of now; then
    // come skipped branches, and only active lines reach definitions, directives and invocations.
    if (recording_ != nullptr) {
        if (is_macro_definition(s)) {
            // The definition above ends here without its ENDM.
            const Macro& m = *recording_;
            error_at(m.file, m.line, m.context, m.column,
                     "the macro " + m.name + " has no ENDM before the MACRO at " +
                         site(raw.file, raw.line) + ": end it with ENDM");
            // With recording ended, control falls through, and the line is handled below as the
            // start of a new definition.
            recording_ = nullptr;
        } else {
            const SourceLine& line = emit(raw, LineKind::Definition);
            if (first == "ENDM") {
                labels_not_allowed(line, s);
                nothing_after(line, s, "ENDM");
                // Only an ENDM completes a macro; until then invoke() reports it as having none.
                recording_->complete = true;
                recording_ = nullptr;
            } else if (first == "INCLUDE") {
                error(line, static_cast<int64_t>(s.first_at + 1),
                      "INCLUDE cannot stand in a macro's body: include the file outside the "
                      "macro");
            } else {
                // The text is copied as it stands, with neither parameters nor names replaced. Its
                // own file and line go with it, so errors in an expansion point into the body.
                recording_->body.push_back({std::string(raw.text), raw.file, raw.line});
            }
            return &line;
        }
    }

    if (!active()) {
        // A definition in a skipped branch is passed over up to its ENDM, so that an ELSE or ENDIF
        // in its body does not close the conditional around it.
        if (skipping_definition_) {
            if (first == "ENDM") skipping_definition_ = false;
            return &emit(raw, LineKind::Skipped);
        }
        if (is_macro_definition(s)) {
            skipping_definition_ = true;
            return &emit(raw, LineKind::Skipped);
        }
        if (first == "IF" || first == "IFDEF" || first == "IFNDEF") {
            const SourceLine& line = emit(raw, LineKind::Directive);
            // An IF in a skipped branch is pushed without evaluating its condition, only so that
            // its ENDIF is matched with it. Its outer branch being inactive, neither its IF part
            // nor its ELSE part is assembled.
            push_conditional(line, s, false, false, false);
            return &line;
        }
        if (first == "ELSE" || first == "ENDIF") {
            const SourceLine& line = emit(raw, LineKind::Directive);
            close_conditional(line, s, first);
            return &line;
        }
        return &emit(raw, LineKind::Skipped);
    }

    if (is_macro_definition(s)) {
        const SourceLine& line = emit(raw, LineKind::Definition);
        labels_not_allowed(line, s);
        const size_t params_at = skip_blanks(raw.text, s.second_at + s.second.size());
        // `rest` is trimmed, so params_at can lie past its end: in "P MACRO ; X" stop is 7 and
        // params_at is 8, and the length must become 0 rather than wrap around.
        const size_t stop = s.rest_at + s.rest.size();
        define_macro(line, s.first, static_cast<int64_t>(s.first_at + 1),
                     raw.text.substr(params_at, stop > params_at ? stop - params_at : 0),
                     params_at);
        return &line;
    }
    if (is_expander_directive(first)) {
        const SourceLine& line = emit(raw, LineKind::Directive);
        labels_not_allowed(line, s);
        const auto column = static_cast<int64_t>(s.first_at + 1);
        if (first == "INCLUDE") {
            include(line, s);
        } else if (first == "IF" || first == "IFDEF" || first == "IFNDEF") {
            conditional(line, s, first);
        } else if (first == "ELSE" || first == "ENDIF") {
            close_conditional(line, s, first);
        } else if (first == "ENDM") {
            error(line, column,
                  "ENDM without MACRO: a macro is defined as NAME MACRO A, B ... ENDM");
        } else {
            // The directives handled above leave MACRO alone here, as a first word with no name in
            // front of it.
            error(line, column, "MACRO needs a name before it: NAME MACRO A, B");
        }
        return &line;
    }
    const auto macro = macros_.find(first);
    // The '=' test keeps NAME=EXPR an ordinary statement, even when a macro has that name.
    if (macro != macros_.end() && (s.rest.empty() || s.rest[0] != '=')) {
        // The code ends where the macro's name begins, so labels in front of the invocation stay
        // part of the line's code while the name and arguments do not.
        const SourceLine& line = emit(raw, LineKind::Invocation, s.first_at);
        // Lines from a macro are exempt: there substitute() has already made ?NAME into ?NAME#N,
        // which is allowed.
        if (raw.from_file) macro_local_outside(line);
        invoke(line, macro->second, s);
        return &line;
    }
    const SourceLine& line = emit(raw, LineKind::Code, raw.text.size());
    if (raw.from_file) macro_local_outside(line);
    return &line;
}

void SourceExpander::labels_not_allowed(const SourceLine& line, const Shape& s) {
    // Labels are reported but do not stop the caller, which still carries out the directive, so
    // its ENDIF or ENDM is matched as usual.
    if (s.labels_at == std::string_view::npos) return;
    error(line, static_cast<int64_t>(s.labels_at + 1),
          "a label cannot stand before " + upper(s.first) + ": put it on a line of its own");
}

void SourceExpander::nothing_after(const SourceLine& line, const Shape& s, std::string_view word) {
    if (s.rest.empty()) return;
    error(line, static_cast<int64_t>(s.rest_at + 1),
          "unexpected '" + std::string(s.rest) + "' after " + std::string(word) +
              ", which stands alone");
}

void SourceExpander::macro_local_outside(const SourceLine& line) {
    const std::string_view text = line.text;
    const size_t stop = comment_start(text);
    size_t i = 0;
    while (i < stop) {
        if (text[i] == '\'' || text[i] == '"') {
            i = skip_quoted(text, i);
            continue;
        }
        if (text[i] == '?') {
            const size_t end = name_end(text, i + 1);
            error(line, static_cast<int64_t>(i + 1),
                  "'" + std::string(text.substr(i, end - i)) +
                      "': a name that begins with '?' is new in each expansion of a macro, and "
                      "stands only in a macro's body");
            // One error for a line is enough; later names with '?' in it are not reported.
            return;
        }
        ++i;
    }
}

// --- Includes -------------------------------------------------------------------

void SourceExpander::include(const SourceLine& line, const Shape& s) {
    const std::string_view rest = s.rest;
    const auto column = static_cast<int64_t>(s.rest_at + 1);
    // The search starts after the opening quote. A closing quote at 1 means an empty name, which
    // is refused here so that name[0] can be read below.
    const size_t close = rest.empty() ? std::string_view::npos : rest.find('"', 1);
    if (rest.empty() || rest[0] != '"' || close == std::string_view::npos || close == 1) {
        error(line, rest.empty() ? static_cast<int64_t>(s.first_at + 1) : column,
              "INCLUDE needs the name of a file in quotes: INCLUDE \"FILE\"");
        return;
    }
    if (close + 1 < rest.size()) {
        const size_t junk = skip_blanks(rest, close + 1);
        error(line, column + static_cast<int64_t>(junk),
              "unexpected '" + std::string(rest.substr(junk)) +
                  "' after the file's name: INCLUDE \"FILE\" stands alone");
        return;
    }
    const std::string name(rest.substr(1, close - 1));
    const std::string quoted = "\"" + name + "\"";

    std::vector<std::string> tried;
    if (name[0] == '/') {
        tried.push_back(name);
    } else {
        // A relative name is tried first beside the file that holds the INCLUDE, then in the given
        // directories in their order. An INCLUDE in "lib/a.asm" of "b.asm" looks for "lib/b.asm"
        // first.
        tried.push_back(directory_of(file_entry(line.file).name) + name);
        for (const std::string& dir : input_.include_dirs)
            tried.push_back(dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name);
    }
    std::string path;
    std::string identity;
    // The first candidate that exists wins. When none does, the identity of the last one tried is
    // empty, which is what the test after the loop sees.
    for (const std::string& candidate : tried) {
        identity = input_.files.identify(candidate);
        if (!identity.empty()) {
            path = candidate;
            break;
        }
    }
    if (identity.empty()) {
        std::string list;
        for (const std::string& t : tried) list += (list.empty() ? "" : ", ") + t;
        error(line, column,
              "cannot find the file " + quoted + " to include (looked for " + list +
                  "): give its directory with -I DIR");
        return;
    }

    // A file being read already: the one with the INCLUDE, or one that
    // includes it.
    for (size_t i = frames_.size(); i-- > 0;) {
        const Frame& f = frames_[i];
        if (f.is_macro || file_entry(f.file).identity != identity) continue;
        if (f.file == line.file) {
            error(line, column,
                  "INCLUDE " + quoted +
                      " names the file it stands in: a file cannot include "
                      "itself");
        } else {
            // If A includes B and B includes A, the frame found is that of A and the chain reads
            // "A includes B".
            std::string chain = file_entry(f.file).name;
            for (size_t j = i + 1; j < frames_.size(); ++j)
                if (!frames_[j].is_macro) chain += " includes " + file_entry(frames_[j].file).name;
            error(line, column,
                  "INCLUDE " + quoted + " makes a cycle (" + chain + ", which would include " +
                      file_entry(f.file).name + " again): remove one of the INCLUDEs");
        }
        return;
    }

    int32_t file = -1;
    // A file included before is not read again; its text is shared, and the new frame starts at
    // its beginning with its own offset and line count.
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i].identity == identity) file = static_cast<int32_t>(i);
    if (file < 0) {
        FileRead r = input_.files.read(path);
        if (!r.ok) {
            error(line, column,
                  "cannot include " + quoted + ": " + r.error +
                      " (INCLUDE names a readable source file)");
            return;
        }
        texts_.push_back(std::move(r.text));
        file = static_cast<int32_t>(files_.size());
        files_.push_back({path, identity, texts_.back()});
    }
    Frame f;
    f.file = file;
    // The frame is pushed only after all checks, so an INCLUDE in error adds nothing and reading
    // goes on with the next line of the same file.
    f.context = push_context(Context::Kind::Include, line, column);
    frames_.push_back(f);
}

// --- Macros -----------------------------------------------------------------------

void SourceExpander::define_macro(const SourceLine& line, std::string_view name,
                                  int64_t name_column, std::string_view params, size_t params_at) {
    const std::string capitals = upper(name);
    Macro m;
    m.name = capitals;
    m.file = line.file;
    m.line = line.line;
    // Stored as a column of the source, because errors about this definition can come much later
    // through error_at(), which does no mapping.
    m.column = source_column(line, name_column);
    m.context = line.context;

    // Errors in the name and in the parameters are treated differently: a bad name keeps the macro
    // out of macros_, while a bad parameter leaves it there marked faulty, so an invocation is
    // recognised and told where the error is.
    bool usable = true;
    if (const std::string reserved = reserved_as(name); !reserved.empty()) {
        error(line, name_column,
              "a macro cannot be named like " + reserved + ": choose another name");
        usable = false;
    } else if (const auto old = macros_.find(capitals); old != macros_.end()) {
        error(line, name_column,
              "the macro " + capitals + " is defined already, at " +
                  site(old->second.file, old->second.line) + ": give this one another name");
        usable = false;
    }
    for (const Piece& p : split_commas(params, params_at)) {
        const auto column = static_cast<int64_t>(p.at + 1);
        const std::string param = upper(p.text);
        if (!is_name(p.text)) {
            error(line, column,
                  (p.text.empty() ? std::string("an empty parameter")
                                  : "'" + std::string(p.text) + "' is not a parameter") +
                      ": a macro's parameters are names, separated by commas");
            m.faulty = true;
        } else if (const std::string reserved = reserved_as(p.text); !reserved.empty()) {
            error(line, column, "a parameter cannot be named like " + reserved);
            m.faulty = true;
        } else {
            bool twice = false;
            for (const std::string& other : m.params) twice = twice || other == param;
            if (twice) {
                error(line, column, "the parameter " + param + " is named twice");
                m.faulty = true;
            }
        }
        // Kept in the order written, in capitals: substitute() pairs parameters with arguments by
        // position and compares them with words raised to capitals.
        m.params.push_back(param);
    }
    if (!usable) {
        // The body must still be taken up to its ENDM, or its lines would be assembled as ordinary
        // code. It goes into a macro that cannot be invoked, and an earlier definition of the name
        // stays as it was.
        discarded_ = std::move(m);
        recording_ = &discarded_;
        return;
    }
    // Entered in macros_ before its body is read, with `complete` not set until the ENDM.
    recording_ = &macros_.emplace(capitals, std::move(m)).first->second;
}

void SourceExpander::invoke(const SourceLine& line, Macro& macro, const Shape& s) {
    const auto column = static_cast<int64_t>(s.first_at + 1);
    const std::string defined_at = site(macro.file, macro.line);
    if (!macro.complete) {
        error(line, column,
              "the macro " + macro.name + " (defined at " + defined_at +
                  ") has no ENDM: end its definition with ENDM");
        return;
    }
    if (macro.faulty) {
        error(line, column,
              "the macro " + macro.name + " is not expanded: its definition at " + defined_at +
                  " has an error");
        return;
    }
    std::string chain;
    int depth = 0;
    bool recursive = false;
    // Walks the stack from the outside in, counting the expansions under way and building the
    // chain for the messages. With P expanding Q, an invocation of P there reads "P invokes Q
    // invokes P" and is refused as recursive.
    for (const Frame& f : frames_) {
        if (!f.is_macro) continue;
        ++depth;
        chain += f.macro->name + " invokes ";
        recursive = recursive || f.macro == &macro;
    }
    chain += macro.name;
    if (recursive) {
        error(line, column,
              "the macro " + macro.name + " invokes itself (" + chain +
                  "): a macro cannot be recursive");
        // The definition is reported once, while each recursive invocation gets an error of its
        // own.
        if (!macro.told_recursive) {
            macro.told_recursive = true;
            error_at(macro.file, macro.line, macro.context, macro.column,
                     "the macro " + macro.name +
                         " is recursive: it is invoked within its own "
                         "expansion at " +
                         site(line.file, line.line));
        }
        return;
    }
    // At this point kMaxMacroDepth expansions are already open, so this one would be one too many.
    if (depth >= kMaxMacroDepth) {
        error(line, column,
              "macros nest more than " + std::to_string(kMaxMacroDepth) + " deep (" + chain +
                  "): invoke fewer macros within each other");
        return;
    }
    const std::vector<Piece> args = split_commas(s.rest, s.rest_at);
    // An empty argument counts: "P A," gives two arguments, the second empty, while "P" alone
    // gives none. After this check substitute() can index arguments by parameter.
    if (args.size() != macro.params.size()) {
        std::string params;
        for (const std::string& p : macro.params) params += (params.empty() ? "" : ", ") + p;
        error(line, column,
              "the macro " + macro.name + " takes " + count_text(macro.params.size(), "argument") +
                  (params.empty() ? std::string() : " (" + params + ")") + ", not " +
                  std::to_string(args.size()));
        return;
    }
    Frame f;
    f.is_macro = true;
    f.context = push_context(Context::Kind::Macro, line, column);
    Context& c = contexts_.back();
    c.macro = macro.name;
    // Numbers start at 1 and are never reused, whichever macro is expanded. The context and the
    // frame carry the same number, the frame's being the one that substitute() appends to ?NAME.
    c.expansion = ++expansions_;
    f.macro = &macro;
    f.expansion = c.expansion;
    for (const Piece& a : args) f.args.emplace_back(a.text);
    frames_.push_back(std::move(f));
}

// --- Conditional assembly -----------------------------------------------------------

void SourceExpander::conditional(const SourceLine& line, const Shape& s, const std::string& word) {
    const auto column = static_cast<int64_t>(s.rest_at + 1);
    // When the condition cannot be decided, `known` stays false and neither the IF part nor the
    // ELSE part is assembled, so one faulty condition does not bring further errors from a branch
    // picked at random.
    bool known = false;
    bool value = false;
    if (word == "IF") {
        if (s.rest.empty()) {
            error(line, static_cast<int64_t>(s.first_at + 1), "IF needs an expression: IF EXPR");
        } else if (const auto v = hooks_.evaluate(s.rest, line, column)) {
            known = true;
            value = *v != 0;
        }
    } else {
        size_t end = 0;
        while (end < s.rest.size() && is_word_char(s.rest[end])) ++end;
        const std::string_view name = s.rest.substr(0, end);
        const bool starts_well =
            !name.empty() && (is_letter(name[0]) || name[0] == '.' || name[0] == '?');
        // The name must fill the whole rest, so "IFDEF A B" is refused; local names with '.' and
        // '?' are accepted.
        if (!starts_well || end != s.rest.size()) {
            error(line, s.rest.empty() ? static_cast<int64_t>(s.first_at + 1) : column,
                  word + " needs one name: " + word + " NAME");
        } else {
            const std::string capitals = upper(name);
            // A macro's name counts as defined too. The hook is asked only when no macro has the
            // name, and gets the line along with it.
            const bool defined = macros_.count(capitals) != 0 || hooks_.is_defined(capitals, line);
            known = true;
            value = word == "IFDEF" ? defined : !defined;
        }
    }
    // Pushed even after an error, so that the ELSE and ENDIF that follow still find their IF.
    push_conditional(line, s, true, known, value);
}

void SourceExpander::push_conditional(const SourceLine& line, const Shape& s, bool outer_active,
                                      bool known, bool value) {
    Conditional c{};
    // The index of the frame that holds the IF; close_conditional() and end_frame() compare it, so
    // an ELSE or ENDIF in an included file or a macro cannot act on an IF outside it.
    c.frame = frames_.size() - 1;
    c.outer_active = outer_active;
    c.known = known;
    c.value = value;
    c.active = outer_active && known && value;
    c.where = line;
    c.column = static_cast<int64_t>(s.first_at + 1);
    conditionals_.push_back(c);
}

void SourceExpander::close_conditional(const SourceLine& line, const Shape& s,
                                       const std::string& word) {
    const auto column = static_cast<int64_t>(s.first_at + 1);
    nothing_after(line, s, word);
    // An IF of an outer frame does not count: an ENDIF in an included file with no IF of its own
    // is an error, and the outer conditional stays open.
    if (conditionals_.empty() || conditionals_.back().frame != frames_.size() - 1) {
        const Frame& f = frames_.back();
        error(line, column,
              word + " without IF: " +
                  (f.is_macro ? "an IF in the body of the macro " + f.macro->name +
                                    " closes within the body"
                              : "each " + word + " belongs to an IF above it in " +
                                    file_entry(f.file).name));
        return;
    }
    Conditional& c = conditionals_.back();
    if (word == "ENDIF") {
        conditionals_.pop_back();
        return;
    }
    // The second ELSE changes nothing: the branch goes on as the first one left it.
    if (c.in_else) {
        error(line, column,
              "a second ELSE for the IF at " + site(c.where.file, c.where.line) +
                  ": an IF has one ELSE at most");
        return;
    }
    c.in_else = true;
    // With IF 0 in an active branch this turns the lines on, and with IF 1 it turns them off. An
    // unknown condition, or a skipped outer branch, keeps them off.
    c.active = c.outer_active && c.known && !c.value;
}

// --- Columns and diagnostics ------------------------------------------------------------

int32_t SourceExpander::push_context(Context::Kind kind, const SourceLine& line, int64_t column) {
    Context c;
    c.kind = kind;
    c.parent = line.context;
    c.file = line.file;
    c.line = line.line;
    // The place of an invocation inside a macro is mapped back to the body that holds it, as the
    // trail printed by format() shows sources and not expanded text.
    c.column = source_column(line, column);
    contexts_.push_back(std::move(c));
    return static_cast<int32_t>(contexts_.size() - 1);
}

int64_t SourceExpander::source_column(const SourceLine& line, int64_t column) const {
    if (line.columns < 0) return column;
    int64_t shift = 0;  // how much further right the text is than the source
    for (const Segment& s : column_maps_[static_cast<size_t>(line.columns)]) {
        if (column < s.out_begin) break;
        // Anywhere within a replaced word the answer is the start of the word in the body, as a
        // place inside an argument has no column there.
        if (column < s.out_end) return s.source_column;
        // Each segment gives the total shift so far, not an addition to it. For "LDA A,X" with
        // "BUF+1" for A it is 10 - (5 + 1) = 4, and the comma at column 10 goes back to column 6.
        shift = s.out_end - (s.source_column + s.source_length);
    }
    return column - shift;
}

SourceDiagnostic SourceExpander::at(const SourceLine& line, int64_t column, Severity severity,
                                    std::string message) const {
    return {line.file, line.line,          source_column(line, column),
            severity,  std::move(message), line.context};
}

std::string SourceExpander::format(const SourceDiagnostic& d) const {
    std::string out = file_entry(d.file).name + ":" + std::to_string(d.line) + ":" +
                      std::to_string(d.column) +
                      (d.severity == Severity::Error ? ": error: " : ": warning: ") + d.message;
    // Walks from the innermost context outwards, adding a line for each invocation or INCLUDE that
    // led here; a diagnostic at the top level gets none.
    for (int32_t c = d.context; c != 0; c = context(c).parent) {
        const Context& level = context(c);
        out += level.kind == Context::Kind::Macro ? "\n  in macro " + level.macro + " invoked at "
                                                  : std::string("\n  included from ");
        out += site(level.file, level.line);
    }
    return out;
}

}  // namespace h112
