// The assembler's source expander: it reads the main source, the files it
// includes and the macros it defines and invokes, keeps or drops the
// branches of conditional assembly, and hands the passes one line at a time.
//
// What it does with the source:
//
//   INCLUDE "FILE"        the lines of FILE stand here. FILE is looked for
//                         beside the file holding the INCLUDE, then in each
//                         include directory in order (an absolute name only
//                         as it is). A file that includes itself, directly
//                         or through others, is an error, and so is one that
//                         is missing, a directory or anything but a regular
//                         file. An IF opened in a file closes in that file.
//   NAME MACRO A, B       defines a macro, its body the lines up to ENDM. It
//   ...                   is invoked as NAME X, Y (labels may stand before
//   ENDM                  it): each parameter of the body is replaced by its
//                         argument, as a whole name (A does not change AB,
//                         'A', "A", .A or a comment), and every name that
//                         begins with "?" gets "#N" appended, N the number
//                         of the expansion (counted from 1 over the whole
//                         assembly), so labels such as ?LOOP are new in each
//                         expansion. Arguments are split at the commas that
//                         are not in quotes or parentheses, and trimmed; an
//                         argument may be empty. A body may hold any line
//                         but MACRO and INCLUDE: labels, statements, IF
//                         blocks (closed within the body) and invocations of
//                         other macros, nested 16 deep at most. A macro is
//                         known from its definition on, by its name in any
//                         case; it cannot be named like a mnemonic or a
//                         directive, nor defined twice, nor invoke itself.
//   IF EXPR               the lines up to ELSE or ENDIF are assembled when
//   IFDEF NAME            EXPR is not 0 (when NAME is defined, when it is
//   IFNDEF NAME           not), the lines after ELSE when it is 0. Nested to
//   ELSE                  any depth. Lines of a branch not taken are not
//   ENDIF                 read but for their IF, ELSE and ENDIF (and a whole
//                         MACRO ... ENDM among them is passed over). An IF
//                         whose expression has an error assembles neither
//                         branch.
//   -D NAME[=EXPR]        each definition is a line "NAME=EXPR" ("NAME=1"
//                         for NAME alone) before the first line of the main
//                         file, in the order given, from the file named
//                         "-D" whose line N is the Nth definition.
//
// Directives are the same in any case and take no label before them. The
// lines are handed over as the passes need them (a generator), so an IF
// sees every name that the lines above it defined in the first pass; every
// line given is kept, so that the second pass walks the same lines again
// without expanding anything twice.
//
// Local labels: ".NAME:" belongs to the nearest ordinary label above it, and
// its full name is "PARENT.NAME" (see qualify_local_name); "." alone is the
// current address. The passes apply the rule; the expander passes such
// names through unchanged.
//
// Limits: each file at most kMaxSourceBytes; lines made by macro expansions
// at most kMaxSourceLineLength characters; at most kMaxExpandedLines lines
// from includes and macros together (lines of the main file do not count),
// which stops a macro that multiplies without end: the expansion stops
// there with an error naming the invocation or the include. Control
// characters, long lines of files and anything else within a statement are
// left to the passes.
//
// How the assembler uses it:
//
//   SourceExpander lines(SourceInput{name, text, dirs, defs}, hooks);
//   pass 1: while (const SourceLine* l = lines.next()) { ... }
//   pass 2: for (const SourceLine& l : lines.lines()) { ... }
//
// Each line's code() is what the passes assemble (empty for a directive, a
// macro's definition or a line of a branch not taken; they only list those);
// its `text` is what the listing shows. Names that begin with "?" come out
// as "?NAME#N", which the passes read as one name. The hooks answer IF and
// IFDEF from the first pass's symbols at that line, and report an error in
// IF's expression themselves, as a diagnostic made by at(). Every
// diagnostic, the expander's (diagnostics()) and the passes' (at()), is
// printed with format(). The texts of the lines live as long as the
// expander.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler.h"

namespace h112 {

inline constexpr int kMaxMacroDepth = 16;
inline constexpr int64_t kMaxExpandedLines = 1000000;

// The directives the expander handles, in capitals: no label, symbol or
// macro may be named like one.
bool is_expander_directive(std::string_view name);

// The full name of a label or symbol as written in a statement: ".NAME" is
// PARENT.NAME under the nearest ordinary label above it (`parent`, in
// capitals; empty when there is none, which makes it nullopt); any other
// name is itself. In capitals.
std::optional<std::string> qualify_local_name(std::string_view name, std::string_view parent);

// Whether a label is one that ".NAME" labels below it belong to: not a
// local one (".NAME"), nor one made unique to a macro expansion ("?NAME").
bool is_parent_label(std::string_view name);

// --- Files ------------------------------------------------------------------

struct FileRead {
    bool ok = false;
    std::string text;   // the whole file, when ok
    std::string error;  // "NAME: reason" otherwise
};

struct FileAccess {
    // A key that is the same for every name of one file (the default: its
    // canonical path), or empty when no file of that name exists. A
    // directory or a FIFO exists, and is then refused by `read`.
    std::function<std::string(const std::string& path)> identify;
    // The whole of a file: the default reads a regular file of at most
    // kMaxSourceBytes through read_source, and refuses anything else.
    std::function<FileRead(const std::string& path)> read;
};

// The host's files.
FileAccess host_files();

// --- Lines ------------------------------------------------------------------

enum class LineKind : uint8_t {
    Code,        // a statement for the passes, or a blank or comment line
    Invocation,  // a macro's invocation: only the labels before its name are code
    Directive,   // INCLUDE, IF, IFDEF, IFNDEF, ELSE, ENDIF
    Definition,  // MACRO, ENDM and the body between them
    Skipped,     // in a branch of conditional assembly not taken
};

// Where a line came from beyond its file and line: the top level, or the
// INCLUDE or the invocation it is part of. Each has its own, and the chain
// of parents leads to the top level (context 0).
struct Context {
    enum class Kind : uint8_t { Top, Include, Macro };
    Kind kind = Kind::Top;
    int32_t parent = 0;
    int32_t file = 0;       // of the INCLUDE or invocation
    int64_t line = 0;       //   "
    int64_t column = 0;     //   " (of FILE's quote, or of the macro's name)
    std::string macro;      // the macro's name, in capitals
    int64_t expansion = 0;  // the number of the expansion, from 1
};

struct SourceLine {
    std::string_view text;  // as the listing shows it: after substitution
    int64_t line = 0;       // where its text stands (in a macro's body for
    int32_t file = 0;       // an expanded line), 1-based
    int32_t context = 0;    // the INCLUDE or expansion it comes through
    int32_t columns = -1;   // how its columns map to the source's (an
                            // expanded line whose text changed), or -1
    uint32_t code_length = 0;
    LineKind kind = LineKind::Code;

    // What the passes assemble: all of the text of a Code line, the labels
    // before the name of an Invocation (at their columns), else nothing.
    std::string_view code() const { return text.substr(0, code_length); }
};

// A diagnostic at its place in a file, with the INCLUDEs and invocations
// that led there (through `context`).
struct SourceDiagnostic {
    int32_t file = 0;
    int64_t line = 0;    // 1-based
    int64_t column = 0;  // 1-based, a byte count in the source's line
    Severity severity = Severity::Error;
    std::string message;
    int32_t context = 0;
};

// --- The expander -------------------------------------------------------------

struct SourceInput {
    std::string main_name;                  // as diagnostics name it
    std::string main_text;                  // already read
    std::vector<std::string> include_dirs;  // -I DIR, in order
    std::vector<std::string> definitions;   // -D NAME[=EXPR], in order
    FileAccess files = host_files();
};

// What the passes answer while the lines are pulled.
struct ConditionHooks {
    // The value of IF's expression (`expression`, at `column` of
    // `line.text`) as the first pass knows it after the lines above; nullopt
    // when the hook reported an error, and then neither branch is assembled.
    std::function<std::optional<int64_t>(std::string_view expression, const SourceLine& line,
                                         int64_t column)>
        evaluate;
    // Whether the lines above `line` defined `name` (as written, in
    // capitals; a macro's name is defined without asking).
    std::function<bool(const std::string& name, const SourceLine& line)> is_defined;
};

namespace source_expander_detail {
struct Shape;  // a line as the expander reads it
}

class SourceExpander {
  public:
    // Both hooks must be set.
    SourceExpander(SourceInput input, ConditionHooks hooks);

    // The next line, or nullptr after the last one (and after an error that
    // stops the expansion). The pointer is good until the next call; the
    // line stays in lines().
    const SourceLine* next();

    // Every line given so far, in order.
    const std::vector<SourceLine>& lines() const { return lines_; }

    // The expander's own diagnostics, in the order found.
    const std::vector<SourceDiagnostic>& diagnostics() const { return diagnostics_; }
    // The errors past kMaxDiagnostics, counted but not kept.
    size_t diagnostics_left_out() const { return diagnostics_left_out_; }

    // Index 0 is the main file; "-D" follows it when there are definitions,
    // then each included file once, by the name it was first found as.
    const std::string& file_name(int32_t file) const { return file_entry(file).name; }
    size_t file_count() const { return files_.size(); }
    const Context& context(int32_t index) const { return contexts_[static_cast<size_t>(index)]; }

    // The column of the source line that `column` of `line.text` stands for:
    // a column within a substituted argument is that of its parameter's name,
    // the others move by what the substitutions before them added.
    int64_t source_column(const SourceLine& line, int64_t column) const;

    // A diagnostic of the passes at `column` of `line.text`.
    SourceDiagnostic at(const SourceLine& line, int64_t column, Severity severity,
                        std::string message) const;

    // "FILE:LINE:COLUMN: error: MESSAGE" (or "warning:"), then a line for
    // each level it came through, innermost first:
    // "  in macro NAME invoked at FILE:LINE" or "  included from FILE:LINE".
    std::string format(const SourceDiagnostic& d) const;

  private:
    struct FileEntry {
        std::string name;
        std::string identity;
        std::string_view text;
    };
    struct BodyLine {
        std::string text;
        int32_t file;
        int64_t line;
    };
    struct Macro {
        std::string name;
        std::vector<std::string> params;  // in capitals
        std::vector<BodyLine> body;
        int32_t file = 0;
        int64_t line = 0;
        int64_t column = 0;
        int32_t context = 0;    // of its MACRO line
        bool complete = false;  // its ENDM was found
        bool faulty = false;    // its MACRO line has an error
        bool told_recursive = false;
    };
    struct Frame {
        bool is_macro = false;
        int32_t context = 0;
        // a file:
        int32_t file = 0;
        size_t offset = 0;
        int64_t line = 0;
        // an expansion:
        const Macro* macro = nullptr;
        std::vector<std::string> args;
        size_t body_index = 0;
        int64_t expansion = 0;
    };
    struct Conditional {
        size_t frame;       // the frame it was opened in
        bool outer_active;  // the lines around it are assembled
        bool known;         // its condition has a value
        bool value;
        bool in_else = false;
        bool active;       // the lines of its current branch are assembled
        SourceLine where;  // its IF
        int64_t column;
    };
    using Shape = source_expander_detail::Shape;
    const FileEntry& file_entry(int32_t file) const { return files_[static_cast<size_t>(file)]; }
    struct Segment {  // a changed word: [out_begin, out_end) of the text
        int64_t out_begin, out_end, source_column, source_length;
    };
    struct Raw {
        std::string_view text;
        int32_t file = 0;
        int64_t line = 0;
        int32_t context = 0;
        int32_t columns = -1;
        bool from_file = true;
    };

    bool pull_raw(Raw& raw);
    void substitute(const Frame& f, std::string_view text, Raw& raw);
    void end_frame();
    void stop_for_size(int32_t innermost);
    const SourceLine* process(const Raw& raw);
    const SourceLine& emit(const Raw& raw, LineKind kind, size_t code_length = 0);
    void error_at(int32_t file, int64_t line, int32_t context, int64_t column, std::string message);
    void error(const SourceLine& line, int64_t column, std::string message);
    void keep(SourceDiagnostic d);
    bool active() const;
    void labels_not_allowed(const SourceLine& line, const Shape& s);
    void nothing_after(const SourceLine& line, const Shape& s, std::string_view word);
    void macro_local_outside(const SourceLine& line);
    void include(const SourceLine& line, const Shape& s);
    // A new context for the lines an INCLUDE or an invocation at `column`
    // of `line` brings in; its index.
    int32_t push_context(Context::Kind kind, const SourceLine& line, int64_t column);
    void define_macro(const SourceLine& line, std::string_view name, int64_t name_column,
                      std::string_view params, size_t params_at);
    void invoke(const SourceLine& line, Macro& macro, const Shape& s);
    void conditional(const SourceLine& line, const Shape& s, const std::string& word);
    void push_conditional(const SourceLine& line, const Shape& s, bool outer_active, bool known,
                          bool value);
    void close_conditional(const SourceLine& line, const Shape& s, const std::string& word);
    std::string site(int32_t file, int64_t line) const;

    SourceInput input_;
    ConditionHooks hooks_;
    std::vector<FileEntry> files_;
    std::vector<Context> contexts_;
    std::vector<SourceLine> lines_;
    std::vector<SourceDiagnostic> diagnostics_;
    size_t diagnostics_left_out_ = 0;
    std::deque<std::string> texts_;  // what the views of lines_ and files_ show
    std::vector<std::vector<Segment>> column_maps_;
    std::map<std::string, Macro> macros_;
    std::vector<Frame> frames_;
    std::vector<Conditional> conditionals_;
    Macro* recording_ = nullptr;        // the macro whose body is being read
    Macro discarded_;                   // the body of a definition in error goes here
    bool skipping_definition_ = false;  // in a branch not taken: within MACRO ... ENDM
    int64_t expansions_ = 0;
    int64_t counted_lines_ = 0;
    bool stopped_ = false;
};

}  // namespace h112
