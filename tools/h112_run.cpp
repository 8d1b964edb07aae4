// h112-run: the machine without windows. Loads a memory image, runs it
// through the same run loop as the front panel's START, and reports the
// state it stopped in. Its teletype is the terminal: what the program
// prints goes to standard output as it is printed, and --input types for
// the operator as the program reads.
//
// Exit status: 0 when the run stopped at HLT or the break address, 3 when
// the step limit ended it, 2 for a usage error or a file that cannot be
// read or written.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "app/machine.h"
#include "cpu/run_control.h"
#include "devices/paste.h"
#include "panel/controls.h"
#include "panel/lamps.h"
#include "panel/windows.h"
#include "platform/headless/headless_platform.h"
#include "platform/timer_slack.h"
#include "storage/memory_image.h"
#include "tools/command_line.h"

namespace {

using namespace h112;

constexpr int kExitRunEnded = 0;
constexpr int kExitStepLimit = 3;  // and kExitUsage, 2, for usage and file errors

struct Options {
    std::string image;
    std::string start = "0";
    std::string break_at;
    bool has_break = false;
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
};

// A number of at most `digits` digits in `base` (8 or 10), no sign and
// nothing else; `digits` is small enough for the value to fit in T.
template <class T>
std::optional<T> parse_digits(const std::string& text, int base, size_t digits) {
    if (text.empty() || text.size() > digits) return std::nullopt;
    T value = 0;
    for (char c : text) {
        if (c < '0' || c >= '0' + base) return std::nullopt;
        value = static_cast<T>(value * static_cast<T>(base) + static_cast<T>(c - '0'));
    }
    return value;
}

// An octal number of at most `digits` digits (10 at most).
std::optional<int32_t> parse_octal(const std::string& text, size_t digits) {
    return parse_digits<int32_t>(text, 8, digits);
}

// A count in decimal digits, up to 19 of them so that it fits.
std::optional<uint64_t> parse_count(const std::string& text) {
    return parse_digits<uint64_t>(text, 10, 19);
}

const CommandLine kCommandLine("h112-run");

int fail(const std::string& message) {
    return kCommandLine.fail(message);
}

std::optional<std::string> read_whole_file(const std::string& name) {
    std::error_code ignored;
    if (std::filesystem::is_directory(name, ignored)) return std::nullopt;
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) return std::nullopt;
    return text;
}

// The printed teletype on standard output: a carriage return ends a line,
// every other code is written as it is.
void print_on_terminal(int32_t c) {
    std::cout.put(c == 13 ? '\n' : static_cast<char>(c));
    std::cout.flush();
}

// The 20 lines of the DisplayWindow's text, one output line each: the
// carriage returns kept in a line are left out, other codes below 32 are
// written as '^' and a letter (a line feed as ^J).
std::string display_text_dump(const DisplayText& d) {
    std::string out;
    for (const std::string& line : d.display_lines) {
        for (char c : line) {
            if (c == 13) continue;
            if (c >= 0 && c < 32) {
                out += '^';
                out += static_cast<char>(c + 64);
            } else {
                out += c;
            }
        }
        out += '\n';
    }
    return out;
}

// Writes `text` to FILE, or to standard output for "-".
bool write_text(const std::string& name, const std::string& text) {
    if (name == "-") {
        std::cout << text << std::flush;
        return static_cast<bool>(std::cout);
    }
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

const char* stop_name(RunStop stop) {
    switch (stop) {
        case RunStop::Break: return "break";
        case RunStop::StepLimit: return "step-limit";
        case RunStop::Halt:
        case RunStop::Stopped: break;
    }
    return "halt";
}

int run(const Options& o) {
    const auto start = parse_octal(o.start, 5);
    if (!start || *start > kAddressMask)
        return fail("--start: '" + o.start + "' is not an octal address from 0 to 17777");
    const auto max_steps = parse_count(o.max_steps);
    if (!max_steps)
        return fail("--max-steps: '" + o.max_steps + "' is not a count of instructions");
    std::optional<int32_t> break_at;
    if (o.has_break) {
        break_at = parse_octal(o.break_at, 10);
        if (!break_at)
            return fail("--break: '" + o.break_at + "' is not an octal number of up to 10 digits");
    }

    std::string typed = o.input;
    if (o.has_input_file) {
        const auto text = read_whole_file(o.input_file);
        if (!text) return fail("cannot read " + o.input_file);
        typed = *text;
    }

    HeadlessPlatform platform;
    Machine m(platform);
    create_windows(m.panel);
    show_selection(m.panel, kSelectP);
    m.devices.printer_output = print_on_terminal;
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

    MachineState& s = m.state;
    choose_speed(s, o.speed);
    s.P = *start;
    s.upper_bank = s.P > kBankWords - 1 ? 1 : 0;
    if (break_at) s.break_address = *break_at;
    s.running = 1;

    RunResult result{RunStop::StepLimit, 0};
    if (*max_steps > 0) result = run_loop(s, m, *max_steps);

    if (!o.dump_state.empty()) {
        const nlohmann::ordered_json state = {
            {"A", s.A},
            {"P", s.P},
            {"W", s.W},
            {"carry", s.carry},
            {"upper_bank", s.upper_bank},
            {"steps", result.steps},
            {"stop", stop_name(result.stop)},
        };
        if (o.dump_state == "-") {
            std::cout << state.dump() << std::endl;
        } else {
            std::ofstream out(o.dump_state, std::ios::binary | std::ios::trunc);
            out << state.dump() << '\n';
            out.flush();
            if (!out) return fail("cannot write " + o.dump_state);
        }
    }
    if (!o.dump_memory.empty()) {
        const SaveResult saved = save_memory_image(s.main_memory, m.word_file, o.dump_memory, 1);
        if (!saved.ok) return fail("cannot write " + saved.message);
    }
    if (!o.dump_text.empty() && !write_text(o.dump_text, display_text_dump(m.devices.display)))
        return fail("cannot write " + o.dump_text);
    return result.stop == RunStop::StepLimit ? kExitStepLimit : kExitRunEnded;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{
        "Runs an H-112 memory image without windows, through the same run loop as the "
        "front panel, and reports the state it stops in.\n"
        "Exit status: 0 stopped at HLT or the break address, 3 step limit reached, "
        "2 usage error or unreadable/unwritable file.",
        "h112-run"};
    app.add_option("--image", o.image,
                   "memory image to load, read like mainmem.112 (default: all-zero memory)");
    app.add_option("--start", o.start, "octal start address 0..17777 (default 0)");
    auto* break_option = app.add_option("--break", o.break_at,
                                        "octal break address: the run stops when P reaches it");
    app.add_option("--max-steps", o.max_steps,
                   "stop after N instructions (default 100000000; 0 runs none)");
    app.add_option("--speed", o.speed, "speed preset 0..6 of the Speed menu (default 6)")
        ->check(CLI::Range(0, 6));
    app.add_option("--dump-state", o.dump_state,
                   "write the final registers as JSON to FILE (- for standard output)");
    app.add_option("--dump-memory", o.dump_memory,
                   "write all 8192 words as a memory image to FILE");
    auto* input_option = app.add_option(
        "--input", o.input,
        "type TEXT on the teletype keyboard, each character once the program has read the one "
        "before (a newline is Enter)");
    auto* input_file_option =
        app.add_option("--input-file", o.input_file, "type the contents of FILE, as --input does")
            ->excludes(input_option);
    auto* cassette_option = app.add_option(
        "--cassette", o.cassette,
        "the cassette name, as if typed into the cassette field (.prog: tape prog.112, marked)");
    app.add_option("--dump-text", o.dump_text,
                   "write the 20 lines of the display's text to FILE (- for standard output)");
    if (const std::optional<int> status = kCommandLine.parse(app, argc, argv)) return *status;
    o.has_break = break_option->count() > 0;
    o.has_cassette = cassette_option->count() > 0;
    o.has_input_file = input_file_option->count() > 0;
    request_fine_timer_slack();
    return run(o);
}
