// h112-run: the machine without windows. Loads a memory image and a tape
// (at the address its header records, as the panel's LOAD does), runs it
// through the same run loop as the front panel's START, and reports the
// state it stopped in. Its teletype is the terminal: what the program
// prints goes to standard output as it is printed (in blocks, none held
// back longer than 50 ms), and --input types for
// the operator as the program reads. The debugger watches the run when
// asked: more break addresses, breakpoints with conditions and hit counts,
// watched words and ranges, a trace, the history, and stepping back before
// the dumps. With the program's debug map the addresses may be its labels,
// and the trace's lines name them.
//
// Exit status: 0 when the run stopped at HLT, a break address or a watched
// word, 3 when the step limit ended it, 2 for a usage error or a file that
// cannot be read or written.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "app/machine.h"
#include "asm/debug_map.h"
#include "asm/instruction_table.h"
#include "asm/program_symbols.h"
#include "cpu/run_control.h"
#include "debug/condition.h"
#include "debug/debugger.h"
#include "devices/cassette_transfer.h"
#include "devices/display_text.h"
#include "devices/paste.h"
#include "panel/controls.h"
#include "panel/lamps.h"
#include "panel/windows.h"
#include "platform/file.h"
#include "platform/headless/headless_platform.h"
#include "platform/process.h"
#include "platform/timer_slack.h"
#include "storage/memory_image.h"
#include "storage/save_text.h"
#include "tools/command_line.h"

namespace {

using namespace h112;

constexpr int kExitRunEnded = 0;
// The lines of --history are written in blocks of about this many bytes.
constexpr size_t kHistoryBlock = size_t{1} << 16;
constexpr int kExitStepLimit = 3;  // and kExitUsage, 2, for usage and file errors

struct Options {
    std::string image;
    std::string tape;
    std::string start = "0";
    bool has_start = false;
    std::vector<std::string> breaks;
    std::vector<std::string> watches;
    std::string max_steps = "100000000";
    int32_t speed = 6;
    std::string dump_state;
    std::string dump_memory;
    std::string input;
    std::string input_file;
    bool has_input_file = false;
    std::string cassette;
    bool has_cassette = false;
    std::string dump_text;
    std::string trace;
    std::string history;
    bool has_history = false;
    std::string back;
    bool has_back = false;
    std::string history_memory = "256";
    std::string map;
};

// The most --history-memory takes, in MB.
constexpr uint64_t kMostHistoryMegabytes = uint64_t{1} << 20;

// A count in decimal digits, up to 19 of them after any leading zeros so
// that it fits: a longer one is refused, never wrapped.
std::optional<uint64_t> parse_count(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const size_t first = std::min(text.find_first_not_of('0'), text.size());
    if (text.size() - first > 19) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = first; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    return value;
}

const CommandLine kCommandLine("h112-run");

int fail(const std::string& message) {
    return kCommandLine.fail(message);
}

// The most --input-file types: far more than anyone pastes, and it is held
// in memory while it is typed.
constexpr size_t kMaxInputFileBytes = size_t{16} << 20;

// The contents of FILE for --input-file, or the reason it cannot be had. A
// pipe or a terminal is read to its end like a file; anything longer than
// kMaxInputFileBytes (an endless device among them) is refused, and so is
// a FIFO that no program writes to.
std::optional<std::string> read_input_file(const std::string& name, std::string& error) {
    std::string text;
    if (!read_whole(name, kMaxInputFileBytes, text, error)) return std::nullopt;
    if (text.size() > kMaxInputFileBytes) {
        error = name + ": longer than the limit of 16 MiB to type";
        return std::nullopt;
    }
    return text;
}

// The printed teletype on standard output: a carriage return ends a line,
// every other code is written as it is. The characters are written a block
// at a time, and whatever is held is written when the program waits for a
// key, when the run ends, and at the latest kLongestHeld after the first of
// them was printed (a thread of its own sees to that while the program
// computes), so that a reader at the other end of a pipe sees the text
// soon after it is printed. A write that fails leaves standard output in
// error, as a write of each character did: the dumps to "-" report it.
class TerminalPrinter {
  public:
    TerminalPrinter() : flusher_([this] { flush_when_old(); }) {}
    ~TerminalPrinter() { finish(); }
    TerminalPrinter(const TerminalPrinter&) = delete;
    TerminalPrinter& operator=(const TerminalPrinter&) = delete;

    void print(int32_t c) {
        const std::lock_guard<std::mutex> lock(mutex_);
        held_.push_back(c == 13 ? '\n' : static_cast<char>(c));
        if (held_.size() == 1) {
            first_held_ = Clock::now();
            held_anew_.notify_one();
        } else if (held_.size() >= kBlock) {
            write_held();
        }
    }
    void flush() {
        const std::lock_guard<std::mutex> lock(mutex_);
        write_held();
    }
    // Writes what is held, and ends the thread: standard output is the
    // program's alone again.
    void finish() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            write_held();
            if (ending_) return;
            ending_ = true;
        }
        held_anew_.notify_one();
        flusher_.join();
    }

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kBlock = 4096;
    static constexpr std::chrono::milliseconds kLongestHeld{50};

    void write_held() {
        if (held_.empty()) return;
        std::cout.write(held_.data(), static_cast<std::streamsize>(held_.size()));
        std::cout.flush();
        held_.clear();
    }
    void flush_when_old() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!ending_) {
            if (held_.empty()) {
                held_anew_.wait(lock);
            } else if (Clock::now() < first_held_ + kLongestHeld) {
                held_anew_.wait_until(lock, first_held_ + kLongestHeld);
            } else {
                write_held();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable held_anew_;  // the first character of a block, or the end
    std::string held_;
    Clock::time_point first_held_{};
    bool ending_ = false;
    std::thread flusher_;
};

// The 20 lines of the DisplayWindow's text, one output line each: the
// carriage returns kept in a line are left out, other codes below 32 are
// written as '^' and a letter (a line feed as ^J).
std::string display_text_dump(const DisplayText& d) {
    std::string out;
    for (const std::string& line : d.display_lines) out += readable_line(line) + '\n';
    return out;
}

// Writes `text` to FILE (crash-safe, as the memory image is written), or to
// standard output for "-". On failure, the reason, naming the file.
bool write_text(const std::string& name, const std::string& text, std::string& error) {
    if (name == "-") {
        std::cout << text << std::flush;
        if (!std::cout) error = "standard output: cannot be written";
        return static_cast<bool>(std::cout);
    }
    const SaveResult saved = save_text(name, text);
    if (!saved.ok) error = saved.message;
    return saved.ok;
}

// The memory image in the word-file form, for --dump-memory -.
std::string memory_image_text(const Memory& memory) {
    std::string text;
    text.reserve(memory.size() * 4);
    for (const int32_t word : memory) {
        text += ' ';
        text += std::to_string(word);
        text += ' ';
    }
    return text;
}

const char* stop_name(RunStop stop, DebugStop debug_stop) {
    switch (stop) {
        case RunStop::Break: return "break";
        case RunStop::StepLimit: return "step-limit";
        case RunStop::Observer: return debug_stop == DebugStop::Watchpoint ? "watch" : "break";
        case RunStop::Halt:
        case RunStop::Stopped: break;
    }
    return "halt";
}

// The field a trace line ends with for each address, " label=LOOP+1", or
// "" where no label is near; none at all without a map. Made once, so that
// a trace costs no search of the names a line.
using LabelFields = std::vector<std::string>;

LabelFields label_fields(const ProgramSymbols& names) {
    LabelFields fields;
    if (names.empty()) return fields;
    fields.resize(kMemoryWords);
    for (int32_t address = 0; address < kMemoryWords; ++address) {
        if (const std::string label = names.name_of(address); !label.empty())
            fields[static_cast<size_t>(address)] = " label=" + label;
    }
    return fields;
}

// One executed instruction: its address and word in octal, the instruction
// by name, and A, carry and upper_bank after it; with the program's names,
// "label=" and the address by its label when one is near.
std::string instruction_line(const HistoryEntry& e, const LabelFields& labels) {
    std::string name = "-";  // a word no mnemonic names
    if (const std::optional<Decoded> d = decode(e.word, e.address); d && d->mnemonic) {
        name = std::string(d->mnemonic->name);
        if (d->mnemonic->operand == OperandKind::Address)
            name += (d->indirect ? " I " : " ") + octal(d->operand);
        if (d->mnemonic->operand == OperandKind::Count) name += " " + std::to_string(d->operand);
    }
    std::string word = octal(e.word);
    word.resize(std::max<size_t>(word.size(), 5), ' ');
    name.resize(std::max<size_t>(name.size(), 14), ' ');
    std::string line = octal_digits(e.address, 5) + " " + word + " " + name + " A=" + octal(e.A) +
                       " carry=" + std::to_string(e.carry) +
                       " upper_bank=" + std::to_string(e.upper_bank);
    if (!labels.empty()) line += labels[static_cast<size_t>(e.address & kAddressMask)];
    return line + "\n";
}

// What the address options may name: the program's labels and constants
// when --map is given. Without a map any name is an error that says so
// (and points at the map beside the tape, when there is one).
class OptionNames {
  public:
    OptionNames(const ProgramSymbols& symbols, bool has_map, std::string map_hint)
        : symbols_(symbols), has_map_(has_map), map_hint_(std::move(map_hint)) {}

    // The start address, or nullopt with `error` naming the option.
    std::optional<int32_t> address(const std::string& option, const std::string& text,
                                   std::string& error) {
        named_.clear();
        std::string reason;
        const auto address = parse_address(text, lookup(), reason);
        if (!address) error = explain(option, text, reason);
        return address;
    }

    // A --break (or, with a range allowed, a --watch) description, its
    // condition parsed; nullopt with `error` naming the option.
    std::optional<PointDescription> point(const std::string& option, const std::string& text,
                                          bool range_allowed, std::string& error) {
        named_.clear();
        std::string reason;
        auto desc = parse_point(text, lookup(), range_allowed, reason);
        if (!desc) error = explain(option, text, reason);
        return desc;
    }

  private:
    NameLookup lookup() {
        if (has_map_) return symbols_.lookup();
        return [this](std::string_view name) -> std::optional<int64_t> {
            if (named_.empty()) named_ = std::string(name);
            return std::nullopt;
        };
    }
    std::string explain(const std::string& option, const std::string& text,
                        const std::string& reason) const {
        // A reason that begins with the text quoted needs it no more.
        std::string message = option + ": ";
        if (reason.rfind("'" + text + "'", 0) != 0) message += "'" + text + "': ";
        if (has_map_ || named_.empty()) return message + reason;
        message += named_ + " is a name of the program, and names need --map FILE";
        if (!map_hint_.empty()) message += " (" + map_hint_ + " lies beside the tape)";
        return message;
    }

    const ProgramSymbols& symbols_;
    bool has_map_;
    std::string map_hint_;
    std::string named_;  // the first name asked for without a map
};

// The --trace file: lines gathered in blocks, so that a trace costs one
// write for many instructions.
class TraceFile {
  public:
    explicit TraceFile(const LabelFields& labels) : labels_(labels) {}
    bool open(const std::string& name) { return file_.open_write(name) && file_.takes_bytes(); }
    void add(const HistoryEntry& e) {
        lines_ += instruction_line(e, labels_);
        if (lines_.size() >= kBlock) write_out();
    }
    // Writes the lines still held and closes the file; false if any
    // block could not be written.
    bool finish() {
        write_out();
        return ok_ && file_.close();
    }
    const std::string& error() const { return file_.error(); }

  private:
    static constexpr size_t kBlock = size_t{1} << 16;
    void write_out() {
        // After a block that did not go in, nothing more is written.
        if (ok_ && !lines_.empty()) ok_ = file_.write_all(lines_);
        lines_.clear();
    }
    const LabelFields& labels_;
    PlatformFile file_;
    std::string lines_;
    bool ok_ = true;
};

int run(const Options& o) {
    // The map first: the address options may name its labels.
    ProgramSymbols symbols;
    if (!o.map.empty()) {
        DebugMap map;
        std::string reason;
        if (!read_debug_map(o.map, map, reason)) return fail("cannot read the map " + reason);
        symbols = ProgramSymbols(std::move(map), o.map);
    }
    std::string map_hint;
    if (o.map.empty() && !o.tape.empty()) {
        const std::string beside = map_beside(o.tape);
        std::error_code ignored;
        if (std::filesystem::is_regular_file(beside, ignored)) map_hint = beside;
    }
    OptionNames names(symbols, !o.map.empty(), map_hint);

    std::string error;
    const auto start = names.address("--start", o.start, error);
    if (!start) return fail(error);
    const auto max_steps = parse_count(o.max_steps);
    if (!max_steps)
        return fail("--max-steps: '" + o.max_steps + "' is not a count of instructions");
    // The first break address is the Break window's, as it always was,
    // when it is a plain address; the debugger stops at the others, and at
    // one with a condition or a hit count.
    std::optional<int32_t> break_address;
    std::vector<Breakpoint> breakpoints;
    for (const std::string& text : o.breaks) {
        const auto point = names.point("--break", text, false, error);
        if (!point) return fail(error);
        if (breakpoints.empty() && !break_address && !point->when && point->hits == 1) {
            break_address = point->first;
            continue;
        }
        Breakpoint b;
        b.address = point->first;
        b.condition = point->when;
        b.hit_target = point->hits;
        breakpoints.push_back(b);
    }
    std::vector<Watchpoint> watchpoints;
    for (const std::string& text : o.watches) {
        const auto point = names.point("--watch", text, true, error);
        if (!point) return fail(error);
        Watchpoint w;
        w.address = point->first;
        w.last = point->last;
        w.condition = point->when;
        w.hit_target = point->hits;
        watchpoints.push_back(w);
    }
    const auto history = o.has_history ? parse_count(o.history) : std::optional<uint64_t>(0);
    if (!history || (o.has_history && *history == 0))
        return fail("--history: '" + o.history + "' is not a count of instructions from 1 up");
    const auto back = o.has_back ? parse_count(o.back) : std::optional<uint64_t>(0);
    if (!back) return fail("--back: '" + o.back + "' is not a count of instructions");
    const auto megabytes = parse_count(o.history_memory);
    if (!megabytes || *megabytes > kMostHistoryMegabytes)
        return fail("--history-memory: '" + o.history_memory + "' is not a size in MB from 0 to " +
                    std::to_string(kMostHistoryMegabytes));
    if (*megabytes == 0 && (o.has_history || o.has_back))
        return fail(std::string(o.has_history ? "--history" : "--back") +
                    ": the history is off (--history-memory 0)");

    std::string typed = o.input;
    if (o.has_input_file) {
        std::string reason;
        const auto text = read_input_file(o.input_file, reason);
        if (!text) return fail("cannot read " + reason);
        typed = *text;
    }

    HeadlessPlatform platform;
    platform.keep_pictures = false;  // nothing here looks at the windows' pixels
    Machine m(platform);
    create_windows(m.panel);
    show_selection(m.panel, kSelectP);
    TerminalPrinter printer;
    m.devices.printer_output = [&printer](int32_t c) { printer.print(c); };
    platform.on_timed_wait = [&printer] { printer.flush(); };
    if (o.has_cassette) {
        // As if typed into the CassetteWindow's field, which reports the change.
        platform.set_field_text(m.panel.windows.cassette, kCassetteFieldId, o.cassette);
        platform.poll_events();
    }
    begin_paste(m.devices, typed);

    if (!o.image.empty()) {
        if (!load_memory_image(m.state.main_memory, m.word_file, o.image))
            return fail("cannot read " + m.word_file.error());
    }
    // The tape over the image, as LOAD puts it, and the run starts there.
    std::optional<TapeBlock> tape;
    if (!o.tape.empty()) {
        std::string reason;
        tape = load_whole_tape(m.word_file, o.tape, m.state.main_memory, reason);
        if (!tape) return fail("cannot load the tape " + reason);
    }

    // The trace goes to its file from the first instruction on, a block of
    // lines at a time. A file that could not take it (a FIFO without a
    // reader, a full device) is found before anything runs.
    const LabelFields labels = label_fields(symbols);
    TraceFile trace_file(labels);
    if (!o.trace.empty() && o.trace != "-" && !trace_file.open(o.trace))
        return fail("cannot write " + trace_file.error());
    const bool tracing = !o.trace.empty();

    MachineState& s = m.state;
    choose_speed(s, o.speed);
    s.P = tape && !o.has_start ? tape->start : *start;
    s.upper_bank = s.P > kBankWords - 1 ? 1 : 0;
    // The first break address is the Break window's; the debugger stops at
    // the others.
    if (break_address) s.break_address = *break_address;
    Debugger& debugger = m.debugger;
    for (const Breakpoint& b : breakpoints) debugger.set_breakpoint(b);
    for (const Watchpoint& w : watchpoints) debugger.set_watchpoint(w);
    debugger.set_history_memory(static_cast<size_t>(*megabytes) << 20);
    if (o.trace == "-")
        debugger.set_trace([&printer, &labels](const HistoryEntry& e) {
            // The printed text before the lines of the instructions after it,
            // where both go to one terminal.
            printer.flush();
            std::cerr << instruction_line(e, labels);
        });
    else if (tracing)
        debugger.set_trace([&trace_file](const HistoryEntry& e) { trace_file.add(e); });
    s.running = 1;

    RunResult result{RunStop::StepLimit, 0};
    if (*max_steps > 0) result = run_loop(s, m, *max_steps);
    printer.finish();
    const DebugStop debug_stop = debugger.last_stop();
    if (o.trace == "-") {
        std::cerr.flush();
        if (!std::cerr) return fail("cannot write " + o.trace);
    } else if (tracing && !trace_file.finish()) {
        return fail("cannot write " + trace_file.error());
    }

    if (o.has_history) {
        // Rebuilt by replay and written a block of lines at a time.
        std::string lines;
        debugger.replay_history(*history, [&lines, &labels](const HistoryEntry& e) {
            lines += instruction_line(e, labels);
            if (lines.size() >= kHistoryBlock) {
                std::cerr << lines;
                lines.clear();
            }
        });
        std::cerr << lines << std::flush;
        if (!std::cerr) return fail("cannot write standard error");
    }
    const uint64_t stepped_back = *back > 0 ? debugger.step_back_by(*back) : 0;

    if (!o.dump_state.empty()) {
        const nlohmann::ordered_json state = {
            {"A", s.A},
            {"P", s.P},
            {"W", s.W},
            {"carry", s.carry},
            {"upper_bank", s.upper_bank},
            {"steps", result.steps - stepped_back},
            {"stop", stepped_back > 0 ? "back" : stop_name(result.stop, debug_stop)},
        };
        std::string reason;
        if (!write_text(o.dump_state, state.dump() + "\n", reason))
            return fail("cannot write " + reason);
    }
    if (o.dump_memory == "-") {
        std::string reason;
        if (!write_text("-", memory_image_text(s.main_memory), reason))
            return fail("cannot write " + reason);
    } else if (!o.dump_memory.empty()) {
        const SaveResult saved = save_memory_image(s.main_memory, m.word_file, o.dump_memory, 1);
        if (!saved.ok) return fail("cannot write " + saved.message);
    }
    if (!o.dump_text.empty()) {
        std::string reason;
        if (!write_text(o.dump_text, display_text_dump(m.devices.display), reason))
            return fail("cannot write " + reason);
    }
    return result.stop == RunStop::StepLimit ? kExitStepLimit : kExitRunEnded;
}

}  // namespace

int main(int argc, char** argv) {
    h112::ignore_broken_pipes();
    Options o;
    // An option naming a file: an empty name names none, and is refused
    // rather than taken for the option not given.
    const CLI::Validator file_name(
        [](const std::string& name) {
            return name.empty() ? std::string("the file name is empty") : std::string();
        },
        "");
    CLI::App app{
        "Runs an H-112 memory image or tape without windows, through the same run loop as the "
        "front panel, and reports the state it stops in.\n"
        "Exit status: 0 stopped at HLT, a break address or a watched word, 3 step limit reached, "
        "2 usage error or unreadable/unwritable file.",
        "h112-run"};
    app.add_option("--image", o.image,
                   "memory image to load, read like mainmem.112 (default: all-zero memory)")
        ->option_text("FILE")
        ->check(file_name);
    app.add_option("--tape", o.tape,
                   "tape to load at the address its header records, as the panel's LOAD does "
                   "(over the --image, when both are given); the run starts there unless "
                   "--start is given")
        ->option_text("FILE")
        ->check(file_name);
    app.add_option("--map", o.map,
                   "the program's debug map (h112-asm --map): the address options may name "
                   "its labels and constants, and --trace and --history lines show label=NAME")
        ->option_text("FILE")
        ->check(file_name);
    auto* start_option =
        app.add_option("--start", o.start,
                       "start address 0..17777: octal, or with --map a label and arithmetic "
                       "(START, LOOP+2) (default 0, or the tape's start)")
            ->option_text("ADDRESS");
    app.add_option("--break", o.breaks,
                   "break address: the run stops when P reaches it, before that instruction; "
                   "ADDRESS [if CONDITION] [hits N] stops only when CONDITION holds, from its "
                   "Nth hit on (may be given many times)")
        ->option_text("POINT")
        ->allow_extra_args(false);
    app.add_option("--watch", o.watches,
                   "watched word: the run stops after an instruction wrote it; "
                   "ADDRESS[..ADDRESS] [if CONDITION] [hits N] watches a range, with a "
                   "condition and a hit count (may be given many times)")
        ->option_text("POINT")
        ->allow_extra_args(false);
    app.add_option("--trace", o.trace,
                   "write one line per executed instruction to FILE (- for standard error)")
        ->option_text("FILE")
        ->check(file_name);
    auto* history_option =
        app.add_option("--history", o.history,
                       "write the last N instructions to standard error when the run stops")
            ->option_text("N");
    auto* back_option =
        app.add_option("--back", o.back,
                       "step back N instructions after the run, before the dumps are written")
            ->option_text("N");
    app.add_option("--history-memory", o.history_memory,
                   "the memory the history may take, in MB (default 256; 0 keeps none)")
        ->option_text("MB");
    app.add_option("--max-steps", o.max_steps,
                   "stop after N instructions (default 100000000; 0 runs none)")
        ->option_text("N");
    app.add_option("--speed", o.speed, "speed preset 0..6 of the Speed menu (default 6)")
        ->option_text("0..6")
        ->check(CLI::Range(0, 6));
    app.add_option("--dump-state", o.dump_state,
                   "write the final registers as JSON to FILE (- for standard output); its "
                   "numbers are decimal, unlike the octal of the options and the trace")
        ->option_text("FILE")
        ->check(file_name);
    app.add_option("--dump-memory", o.dump_memory,
                   "write all 8192 words as a memory image to FILE (- for standard output)")
        ->option_text("FILE")
        ->check(file_name);
    auto* input_option = app.add_option("--input", o.input,
                                        "type TEXT on the teletype keyboard, each character once "
                                        "the program has read the one "
                                        "before (a newline is Enter)")
                             ->option_text("TEXT");
    auto* input_file_option =
        app.add_option("--input-file", o.input_file, "type the contents of FILE, as --input does")
            ->option_text("FILE")
            ->check(file_name)
            ->excludes(input_option);
    auto* cassette_option = app.add_option("--cassette", o.cassette,
                                           "the cassette name, as if typed into the cassette field "
                                           "(.prog: tape prog.112, marked)")
                                ->option_text("TEXT");
    app.add_option("--dump-text", o.dump_text,
                   "write the 20 lines of the display's text to FILE (- for standard output)")
        ->option_text("FILE")
        ->check(file_name);
    if (const std::optional<int> status = kCommandLine.parse(app, argc, argv)) return *status;
    o.has_start = start_option->count() > 0;
    o.has_history = history_option->count() > 0;
    o.has_back = back_option->count() > 0;
    o.has_cassette = cassette_option->count() > 0;
    o.has_input_file = input_file_option->count() > 0;
    request_fine_timer_slack();
    return run(o);
}
