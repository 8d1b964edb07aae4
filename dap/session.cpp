/*
 * Answers a debugger client's requests by driving a machine and its debugger, and reports stops,
 * printed text and the program's end as events. serve() takes messages while the machine stands. A
 * request that runs the program does not return until the run is over; meanwhile the platform
 * calls look() and wait(), which take messages and pass them to handle() again from inside the
 * run. What cannot be done in mid-run waits in deferred_ until run_command() has regained control.
 * The breakpoints are kept here as points, apart from the debugger, so that each new machine can
 * be given them.
 */
#include "dap/session.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/machine.h"
#include "asm/assembler.h"
#include "asm/debug_map.h"
#include "asm/disassembler.h"
#include "asm/instruction_table.h"
#include "cpu/instructions.h"
#include "cpu/run_control.h"
#include "devices/cassette_transfer.h"
#include "devices/display_text.h"
#include "devices/paste.h"
#include "panel/lamps.h"
#include "panel/windows.h"

namespace h112::dap {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A request refused: the error response's message.
struct Refusal {
    // Thrown wherever a request turns out wrong and caught in request(), which sends it as the
    // failed response. It therefore has to be thrown before the request has been answered, or the
    // client would get two responses.
    std::string message;
};

constexpr int64_t kRegisters = 1, kLabels = 2, kDisplay = 3;  // the scopes' references
constexpr int64_t kMemoryBytes = int64_t{kMemoryWords} * kBytesPerWord;
constexpr const char* kRunning = "running: the machine is running; pause it first";
// How long the printer's text may wait for a line's end before it is sent.
constexpr std::chrono::milliseconds kPrintedWait{10};
constexpr size_t kPrintedMost = 4096;

// Returns a reference into the request, or to a static empty object when the arguments are missing
// or null, so the request must outlive the use of the result.
const json& arguments(const json& request) {
    static const json none = json::object();
    const auto it = request.find("arguments");
    if (it == request.end() || it->is_null()) return none;
    if (!it->is_object()) throw Refusal{"arguments: not an object"};
    return *it;
}

// A missing or null argument gives the fallback, but one of another type is refused rather than
// converted.
std::string text_argument(const json& args, const char* name, std::string fallback = {}) {
    const auto it = args.find(name);
    if (it == args.end() || it->is_null()) return fallback;
    if (!it->is_string()) throw Refusal{std::string(name) + ": not a string"};
    return it->get<std::string>();
}

std::optional<int64_t> number_argument(const json& args, const char* name) {
    const auto it = args.find(name);
    if (it == args.end() || it->is_null()) return std::nullopt;
    if (!it->is_number_integer()) throw Refusal{std::string(name) + ": not a whole number"};
    // The JSON library holds large positive numbers as unsigned; without this test one above
    // INT64_MAX would turn negative in the conversion below.
    if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t{INT64_MAX})
        throw Refusal{std::string(name) + ": too large"};
    return it->get<int64_t>();
}

bool flag_argument(const json& args, const char* name) {
    const auto it = args.find(name);
    if (it == args.end() || it->is_null()) return false;
    if (!it->is_boolean()) throw Refusal{std::string(name) + ": not true or false"};
    return it->get<bool>();
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A decimal count of at most 18 digits, nothing else.
std::optional<int64_t> decimal(std::string_view text) {
    // The largest value of 18 digits, 999999999999999999, fits in an int64_t, so the sum below
    // cannot overflow. A sign or a space makes the text no count at all.
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// False also for a word that does not decode or that has no mnemonic, so a caller may ask it of
// data.
bool is_named(int32_t word, int32_t address, std::string_view name) {
    const std::optional<Decoded> d = decode(word, address);
    return d && d->mnemonic && d->mnemonic->name == name;
}

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::string& bytes) {
    std::string out;
    // Four characters for each three bytes begun: 1 byte gives (1 + 2) / 3 * 4 = 4, and 4 bytes
    // give 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes are packed into 24 bits and read out in groups of six, with '=' for the
        // groups that have no byte behind them. The single byte "M" (0x4d) becomes 0x4d0000, whose
        // first groups are 19 and 16, so the result is "TQ==".
        uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
    }
    return out;
}

// Decodes into a string used as a byte buffer; nullopt means that the text is not base64. The
// padding may be left out, but nothing except more padding may follow a '='.
std::optional<std::string> from_base64(std::string_view text) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    size_t padding = 0;
    for (char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        const size_t at = kBase64.find(c);
        if (at == std::string_view::npos || padding > 0) return std::nullopt;
        bits = (bits << 6) | static_cast<uint32_t>(at);
        if (++count == 4) {
            out += static_cast<char>((bits >> 16) & 0xff);
            out += static_cast<char>((bits >> 8) & 0xff);
            out += static_cast<char>(bits & 0xff);
            bits = 0;
            count = 0;
        }
    }
    // One character left over carries six bits, too few for a byte. Two carry 12 bits, of which
    // the low 4 are dropped, and three carry 18, of which the low 2 are: "TQ" gives 19 * 64 + 16 =
    // 1232, and 1232 >> 4 is 77, "M".
    if (count == 1 || padding > 2) return std::nullopt;
    if (count == 2) out += static_cast<char>((bits >> 4) & 0xff);
    if (count == 3) {
        out += static_cast<char>((bits >> 10) & 0xff);
        out += static_cast<char>((bits >> 2) & 0xff);
    }
    return out;
}

// Memory seen as bytes, the lowest byte of each word first: byte 5 is bits 8 to 15 of word 1.
// write_memory() uses the same order. The caller keeps the index inside memory.
uint8_t byte_of(const Memory& memory, int64_t byte) {
    const auto word = static_cast<uint32_t>(memory[static_cast<size_t>(byte / kBytesPerWord)]);
    return static_cast<uint8_t>(word >> (8 * (byte % kBytesPerWord)));
}

// Works on the text of the path, so the file need not exist. If no absolute path can be made, the
// path is tidied as it was given.
fs::path normal(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // This finds one file under two names, such as a link, but fails for files that do not exist;
    // the comparison of the normal paths then decides.
    if (fs::equivalent(a, b, ec)) return true;
    return normal(a) == normal(b);
}

// A speed by the Speed menu's number (0 to 6) or name ("Superfast", "6
// Superfast"), in any case.
std::optional<int32_t> speed_of(const json& value) {
    if (value.is_number_integer()) {
        const auto n = value.get<int64_t>();
        if (n >= 0 && n < static_cast<int64_t>(kSpeedPresets.size()))
            return static_cast<int32_t>(n);
        return std::nullopt;
    }
    if (!value.is_string()) return std::nullopt;
    const std::string text = lower(trimmed(value.get<std::string>()));
    for (size_t i = 0; i < kSpeedPresets.size(); ++i) {
        // A label is taken to be a digit, a space and a name, so it must have at least two
        // characters for substr(2). For "6 superfast" the three forms accepted are the whole, "6"
        // and "superfast".
        const std::string label = lower(kSpeedPresets[i].label);
        if (text == label || text == label.substr(0, 1) || text == label.substr(2))
            return static_cast<int32_t>(i);
    }
    return std::nullopt;
}

}  // namespace

Session::Session(Inbox& inbox, Send send) : inbox_(inbox), send_(std::move(send)) {}

Session::~Session() = default;

// Takes messages one at a time while the machine stands. During a run this loop is held inside
// handle(), and look() and wait() take the messages in its place. The result is meant as an exit
// status: 1 after a fault of the framing, 0 otherwise.
int Session::serve() {
    while (!done_) {
        const std::optional<Incoming> item = inbox_.take(kForever);
        if (item) handle(*item);
    }
    return broken_ ? 1 : 0;
}

bool Session::handle(const Incoming& item) {
    switch (item.kind) {
        case Incoming::Kind::Message:
            // The same message goes two ways: with a run in progress this call comes from inside
            // the debugger's run, where commands that need a standing machine cannot be carried
            // out.
            if (running_ == Command::None)
                request(item.message);
            else
                request_during_run(item.message);
            break;
        case Incoming::Kind::Malformed: output("stderr", "h112-dap: " + item.error + "\n"); break;
        case Incoming::Kind::Broken:
            output("stderr", "h112-dap: " + item.error + "; the adapter ends\n");
            broken_ = true;
            [[fallthrough]];
        case Incoming::Kind::End:
            done_ = true;
            // Makes run_command() leave without reporting a stop, as the channel has ended.
            end_asked_ = true;
            // Clearing the machine's running flag is how a run is broken off from inside.
            // interrupted_ then tells run_command() that the program did not halt by itself.
            if (machine_ && running_ != Command::None && machine_->state.running == 1) {
                machine_->state.running = 0;
                interrupted_ = true;
            }
            break;
    }
    return !done_;
}

// --- Messages ---------------------------------------------------------------------

namespace {

// The seq and the command a response names, whatever the request holds.
int64_t seq_of(const json& request) {
    // A missing or odd seq gives 0 instead of an exception, since this is also used to build the
    // error response for a faulty message.
    const auto it = request.find("seq");
    return it != request.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}
std::string command_of(const json& request) {
    const auto it = request.find("command");
    return it != request.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

void Session::respond(const json& request, json body) {
    // The printed text goes out first, before this response takes its seq, so the client sees text
    // and response in the order they arose and the numbers rise with them.
    flush_printed();
    json response = {{"seq", seq_++},
                     {"type", "response"},
                     {"request_seq", seq_of(request)},
                     {"success", true},
                     {"command", command_of(request)}};
    if (!body.empty()) response["body"] = std::move(body);
    send_(response);
}

void Session::fail(const json& request, const std::string& message) {
    flush_printed();
    send_({{"seq", seq_++},
           {"type", "response"},
           {"request_seq", seq_of(request)},
           {"success", false},
           {"command", command_of(request)},
           {"message", message}});
}

void Session::event(const std::string& name, json body) {
    // Output events are let through without a flush, because flush_printed() sends its own text
    // through here.
    if (name != "output") flush_printed();
    json message = {{"seq", seq_++}, {"type", "event"}, {"event", name}};
    if (!body.empty()) message["body"] = std::move(body);
    send_(message);
}

void Session::output(const std::string& category, const std::string& text) {
    // Text held back from the printer is older than this text and goes to the same category, so it
    // is sent first. Other categories do not wait for it.
    if (category == "stdout") flush_printed();
    event("output", {{"category", category}, {"output", text}});
}

// Checks the outline of a message, dispatches it and turns what is thrown into a failed response.
// A message without a usable seq cannot be answered by number, so that fault goes to stderr as
// output instead.
void Session::request(const json& message) {
    const auto seq = message.find("seq");
    const auto command = message.find("command");
    // The members are looked up before they are read: indexing a const JSON object by a missing
    // key is undefined behaviour, and dispatch() relies on the command being a string.
    if (seq == message.end() || !seq->is_number_integer() ||
        message.find("type") == message.end() || message["type"] != "request" ||
        command == message.end() || !command->is_string()) {
        if (seq != message.end() && seq->is_number_integer())
            fail(message, "not a request: a message needs \"type\": \"request\" and a command");
        else
            output("stderr", "h112-dap: a message that is no request (no seq, type or command)\n");
        return;
    }
    try {
        dispatch(message);
    } catch (const Refusal& r) {
        // The session goes on after either kind of exception; a member missing where at() is used
        // arrives as the JSON library's own.
        fail(message, r.message);
    } catch (const json::exception& e) {
        fail(message, std::string("bad arguments: ") + e.what());
    }
}

// Handles a message that arrives while the debugger is running, called from look() or wait() deep
// inside that run. It may ask the run to stop, queue the message for later, answer at once or
// refuse, but it does not start another run.
void Session::request_during_run(const json& message) {
    const std::string command = command_of(message);
    const auto stop_run = [this] {
        // If the machine has already stopped by itself, interrupted_ stays false, so that
        // run_command() still sees the halt and reports the program's end rather than a pause.
        if (machine_->state.running == 1) {
            machine_->state.running = 0;
            interrupted_ = true;
        }
    };
    if (command == "pause") {
        pause_asked_ = true;
        stop_run();
        // Answered at once; the stopped event follows when the run has unwound and run_command()
        // sees pause_asked_.
        respond(message);
    } else if (command == "setBreakpoints" || command == "setFunctionBreakpoints" ||
               command == "setDataBreakpoints" || command == "dataBreakpointInfo") {
        // A continue stops for them and goes on; a step takes them when it ends.
        if (running_ == Command::Continue) {
            // resume_ marks this interruption as the adapter's own: run_command() handles the
            // queued requests and continues without telling the client of a stop.
            resume_ = true;
            stop_run();
        }
        deferred_.push_back(message);
    } else if (command == "disconnect" || command == "terminate" || command == "restart") {
        // Queued instead of carried out here, since a restart would destroy the machine whose run
        // is still on the call stack. end_asked_ keeps the broken run from being reported as a
        // pause.
        end_asked_ = true;
        stop_run();
        deferred_.push_back(message);
    } else if (command == "threads" || command == "evaluate") {
        // Text typed into the debug console during a run goes to the keyboard.
        request(message);
    } else {
        fail(message, kRunning);
    }
}

// Carries out one request through a series of gates: a known name, then initialize, then launch,
// with disconnect and threads answered before a launch too. Refusals are thrown before the
// response goes out. The commands that run the program answer first and run afterwards, so the
// client gets the response ahead of the stopped event.
void Session::dispatch(const json& message) {
    const std::string command = message["command"];
    static constexpr std::array kKnown{"initialize",
                                       "launch",
                                       "configurationDone",
                                       "disconnect",
                                       "terminate",
                                       "restart",
                                       "threads",
                                       "setBreakpoints",
                                       "setFunctionBreakpoints",
                                       "setExceptionBreakpoints",
                                       "dataBreakpointInfo",
                                       "setDataBreakpoints",
                                       "stackTrace",
                                       "scopes",
                                       "variables",
                                       "setVariable",
                                       "evaluate",
                                       "readMemory",
                                       "writeMemory",
                                       "disassemble",
                                       "pause",
                                       "continue",
                                       "next",
                                       "stepIn",
                                       "stepOut",
                                       "stepBack",
                                       "reverseContinue"};
    // Tested ahead of the gates below, so a misspelt name is reported as unknown instead of as a
    // request made too early.
    if (std::find(kKnown.begin(), kKnown.end(), std::string_view(command)) == kKnown.end())
        throw Refusal{"unknown request: " + command};
    const json& args = arguments(message);
    json body = json::object();
    if (command == "initialize") {
        initialize(args, body);
        respond(message, std::move(body));
        return;
    }
    if (!initialized_) throw Refusal{"initialize first: no request is answered before it"};
    if (command == "disconnect") {
        respond(message);
        // Ends serve() after this message. A disconnect during a run was deferred, so it arrives
        // here with the machine standing.
        done_ = true;
        return;
    }
    if (command == "threads") {
        // The machine is presented as a single thread; the stopped events name the same id, 1.
        respond(message, {{"threads", json::array({{{"id", 1}, {"name", "H-112"}}})}});
        return;
    }
    if (command == "launch") {
        if (launched_) throw Refusal{"a program is launched already"};
        launch(args);
        // The initialized event tells the client that it may send its breakpoints. It comes after
        // the launch because a line or a label can be matched to an address only once the program
        // is loaded.
        respond(message);
        event("initialized");
        return;
    }
    if (!launched_) throw Refusal{"no program: launch one first (" + command + ")"};

    if (command == "configurationDone") {
        if (configured_) throw Refusal{"configurationDone came already"};
        respond(message);
        configuration_done();
    } else if (command == "setBreakpoints") {
        set_breakpoints(args, body);
        respond(message, std::move(body));
    } else if (command == "setFunctionBreakpoints") {
        set_function_breakpoints(args, body);
        respond(message, std::move(body));
    } else if (command == "setExceptionBreakpoints") {
        // The empty list tells the client that no exception breakpoint was set.
        respond(message, {{"breakpoints", json::array()}});
    } else if (command == "dataBreakpointInfo") {
        data_breakpoint_info(args, body);
        respond(message, std::move(body));
    } else if (command == "setDataBreakpoints") {
        set_data_breakpoints(args, body);
        respond(message, std::move(body));
    } else if (command == "stackTrace") {
        stack_trace(args, body);
        respond(message, std::move(body));
    } else if (command == "scopes") {
        scopes(body);
        respond(message, std::move(body));
    } else if (command == "variables") {
        variables(args, body);
        respond(message, std::move(body));
    } else if (command == "setVariable") {
        set_variable(args, body);
        respond(message, std::move(body));
    } else if (command == "evaluate") {
        evaluate(args, body);
        respond(message, std::move(body));
    } else if (command == "readMemory") {
        read_memory(args, body);
        respond(message, std::move(body));
    } else if (command == "writeMemory") {
        write_memory(args, body);
        respond(message, std::move(body));
    } else if (command == "disassemble") {
        disassemble(args, body);
        respond(message, std::move(body));
    } else if (command == "pause") {
        respond(message);  // the machine stands already
    } else if (command == "continue" || command == "next" || command == "stepIn" ||
               command == "stepOut" || command == "stepBack" || command == "reverseContinue") {
        // After the end the machine can still be looked into and changed, but not run; a restart
        // clears ended_.
        if (ended_) throw Refusal{"the program has halted: restart it to run it again"};
        if (!configured_) throw Refusal{"configurationDone first: the program has not started"};
        Debugger& debugger = machine_->debugger;
        // Refused before the response, as there would be no return for the run to stop at.
        if (command == "stepOut" && debugger.call_stack().empty())
            throw Refusal{"not in a subroutine: no JMS to return from"};
        // The response goes out ahead of the run, which may last long and ends with an event of
        // its own. Nothing below may throw a Refusal after this point.
        respond(message, command == "continue" ? json{{"allThreadsContinued", true}} : json());
        if (command == "continue") run_command(Command::Continue);
        if (command == "next") run_command(Command::Next);
        if (command == "stepIn") run_command(Command::StepIn);
        if (command == "stepOut") run_command(Command::StepOut);
        // A step back that fails means that the history holds nothing older, so it is reported as
        // Oldest.
        if (command == "stepBack")
            stepped_back(debugger.step_back() ? DebugStop::Stepped : DebugStop::Oldest, "step");
        if (command == "reverseContinue") stepped_back(debugger.reverse_continue(), "continue");
    } else if (command == "restart") {
        respond(message);
        ended_ = false;
        try {
            // The restart has been answered already, so a Refusal is caught here instead of in
            // request(), which would send a second response. The client gets the reason as output,
            // followed by the end of the program.
            start_machine(launch_args_);
        } catch (const Refusal& r) {
            output("stderr", "h112-dap: restart: " + r.message + "\n");
            end_of_program();
            return;
        }
        configuration_done();
    } else if (command == "terminate") {
        respond(message);
        // The test keeps the terminated event from being sent twice. done_ is left alone, so the
        // session still takes a disconnect or a restart.
        if (!ended_) end_of_program();
    }
}

// --- Start-up -----------------------------------------------------------------------

void Session::initialize(const json& args, json& body) {
    (void)args;
    if (initialized_) throw Refusal{"initialize came already"};
    initialized_ = true;
    // What the client may ask for. A feature switched on here needs its request in dispatch(), and
    // one switched off keeps the client from sending arguments that would go unheeded.
    body = {{"supportsConfigurationDoneRequest", true},
            {"supportsFunctionBreakpoints", true},
            {"supportsConditionalBreakpoints", true},
            {"supportsHitConditionalBreakpoints", true},
            {"supportsEvaluateForHovers", true},
            {"supportsStepBack", true},
            {"supportsSetVariable", true},
            {"supportsRestartRequest", true},
            {"supportsReadMemoryRequest", true},
            {"supportsWriteMemoryRequest", true},
            {"supportsDisassembleRequest", true},
            {"supportsDataBreakpoints", true},
            {"supportsTerminateRequest", true},
            {"supportsSteppingGranularity", false},
            {"supportsInstructionBreakpoints", false}};
}

void Session::launch(const json& args) {
    // The paths as they stand now: a restart finds the same files once the
    // working directory is the cassette's folder.
    json fixed = args;
    for (const char* name : {"program", "cassetteDir"})
        if (const auto it = fixed.find(name); it != fixed.end() && it->is_string() && !it->empty())
            *it = normal(it->get<std::string>()).string();
    // The arguments are kept and launched_ is set only when the machine has started; a refused
    // launch can therefore be sent again with other arguments.
    start_machine(fixed);
    launch_args_ = std::move(fixed);
    launched_ = true;
}

// Builds a new machine from the launch arguments, for a launch and a restart alike. The speed, the
// cassette folder and the types of the plain arguments are checked before the old machine is
// dropped. The program is loaded before the working directory changes, and the registers are set
// after the loading has given the start address.
void Session::start_machine(const json& args) {
    const std::string program = text_argument(args, "program");
    if (program.empty()) throw Refusal{"launch: no program (an .asm source or a .112 tape)"};
    // The speed when the launch names none: the last of the menu's numbers 0 to 6.
    int32_t speed = 6;
    if (const auto it = args.find("speed"); it != args.end() && !it->is_null()) {
        const std::optional<int32_t> chosen = speed_of(*it);
        if (!chosen)
            throw Refusal{"speed: " + it->dump() +
                          " is no speed of the Speed menu (0 to 6, or a name: Superfast)"};
        speed = *chosen;
    }
    const std::string cassette_dir = text_argument(args, "cassetteDir");
    if (!cassette_dir.empty()) {
        std::error_code ec;
        if (!fs::is_directory(cassette_dir, ec))
            throw Refusal{"cassetteDir: " + cassette_dir + ": not a directory"};
    }
    const std::string input = text_argument(args, "input");
    stop_on_entry_ = flag_argument(args, "stopOnEntry");
    const fs::path path = normal(program);

    // A machine of its own for each launch and restart.
    machine_.reset();
    // The old machine is gone by now. It was built on a reference to the old platform, so it has
    // to be destroyed before this assignment frees that platform.
    platform_ = std::make_unique<DapPlatform>();
    machine_ = std::make_unique<Machine>(*platform_);
    Machine& m = *machine_;
    create_windows(m.panel);
    show_selection(m.panel, kSelectP);
    // The three callbacks hold this session's address, so the session must stay where it is for as
    // long as the machine runs.
    m.devices.printer_output = [this](int32_t c) { printed(c); };
    platform_->on_look = [this] { look(); };
    platform_->on_wait = [this](std::chrono::microseconds limit) { wait(limit); };

    int32_t start = 0;
    // The start address is settled in three steps, the later ones winning: the one the loader
    // gives, then the label START, then the launch's own "start".
    load_program(path.string(), args, start);
    // The program library's programs begin at START, which need not be their
    // lowest word (the constants of page zero come first in some).
    for (const MapSymbol& symbol : symbols_.map().symbols)
        if (symbol.name == "START" && symbol.kind == SymbolKind::Label && symbol.value >= 0 &&
            symbol.value <= kAddressMask)
            start = static_cast<int32_t>(symbol.value);
    if (const auto it = args.find("start"); it != args.end() && !it->is_null()) {
        if (it->is_number_integer()) {
            const auto value = it->get<int64_t>();
            if (value < 0 || value > kAddressMask)
                throw Refusal{"start: " + it->dump() + " lies outside memory (0 to 017777)"};
            start = static_cast<int32_t>(value);
        } else if (it->is_string()) {
            std::string error;
            const std::optional<int32_t> address =
                parse_address(it->get<std::string>(), names(), error);
            if (!address) throw Refusal{"start: " + it->get<std::string>() + ": " + error};
            start = *address;
        } else {
            throw Refusal{"start: a label or an octal address, as a string"};
        }
    }
    if (!cassette_dir.empty()) {
        std::error_code ec;
        fs::current_path(cassette_dir, ec);
        if (ec) throw Refusal{"cassetteDir: " + cassette_dir + ": " + ec.message()};
    }
    choose_speed(m.state, speed);
    // P and the bank flag are set together so that they agree: upper_bank is 1 for a start at
    // kBankWords or above.
    m.state.P = start;
    m.state.upper_bank = start > kBankWords - 1 ? 1 : 0;
    // The launch's input is queued as pasted text before the program's first instruction, so it is
    // there when the program asks for keys.
    if (!input.empty()) begin_paste(m.devices, input);
    configured_ = false;
    // The new machine's debugger gets the points kept from before, which lets breakpoints survive
    // a restart. At the first launch there are none.
    apply_points();
}

// Fills memory from a source or a tape, replaces the symbols and gives the start address. A source
// is assembled here; any other extension is taken for a tape, whose symbols come from a debug map
// beside it if there is one. The table from source lines to addresses, used by set_breakpoints(),
// is rebuilt from the symbols at the end.
void Session::load_program(const std::string& program, const json& args, int32_t& start) {
    Machine& m = *machine_;
    const fs::path path(program);
    const std::string extension = lower(path.extension().string());
    instruction_lines_.clear();
    if (extension == ".asm" || extension == ".h112asm" || extension == ".inc") {
        std::string text, error;
        if (!read_source(program, text, error)) throw Refusal{"cannot read " + error};
        AssembleOptions options;
        options.source_name = program;
        // The program library's sources include the routines of lib/ beside
        // their folder; a launch may name folders of its own.
        const fs::path library = normal(path.parent_path() / ".." / "lib");
        std::error_code ec;
        // A missing folder is no error; it is just not searched.
        if (fs::is_directory(library, ec)) options.include_dirs.push_back(library.string());
        if (const auto it = args.find("includeDirs"); it != args.end() && !it->is_null()) {
            if (!it->is_array()) throw Refusal{"includeDirs: not a list of folders"};
            for (const json& dir : *it) {
                if (!dir.is_string()) throw Refusal{"includeDirs: not a list of folders"};
                // A relative folder is taken from the program's own folder, not from the working
                // directory.
                options.include_dirs.push_back(
                    normal(path.parent_path() / dir.get<std::string>()).string());
            }
        }
        const Assembly assembly = assemble(text, options);
        std::string errors;
        size_t listed = 0;
        for (const Diagnostic& d : assembly.diagnostics) {
            const std::string line = format_diagnostic(program, d);
            output("stderr", line + "\n");
            // Each diagnostic goes out as output, warnings too, but the response quotes at most
            // the first 20 errors. Since && stops early, listed counts errors alone.
            if (d.severity == Severity::Error && listed++ < 20) errors += "\n" + line;
        }
        if (assembly.has_errors()) throw Refusal{program + ": the program has errors:" + errors};
        int32_t first = -1;
        for (int32_t a = 0; a < kMemoryWords; ++a) {
            // Words that the program does not define keep what the new machine has in them, and
            // the first one defined becomes the start address.
            if (!assembly.assembled[static_cast<size_t>(a)]) continue;
            if (first < 0) first = a;
            m.state.main_memory[static_cast<size_t>(a)] = assembly.image[static_cast<size_t>(a)];
        }
        if (first < 0) throw Refusal{program + ": the program assembles to no words"};
        start = first;
        symbols_ = ProgramSymbols(assembly.map, program);
    } else {
        std::string reason;
        const std::optional<TapeBlock> block =
            load_whole_tape(m.word_file, program, m.state.main_memory, reason);
        if (!block) throw Refusal{"cannot load the tape " + reason};
        start = block->start;
        // Emptied first, so that after a restart without a readable map no labels of the former
        // program remain.
        symbols_ = ProgramSymbols();
        const std::string map_file = map_beside(program);
        std::error_code ec;
        if (!fs::exists(map_file, ec)) {
            // A tape runs without a map as well; breakpoints by line then find no file and come
            // back unverified.
            output("console", "h112-dap: no debug map " + map_file +
                                  " beside the tape: no labels or source lines\n");
        } else {
            DebugMap map;
            std::string error;
            if (read_debug_map(map_file, map, error))
                symbols_ = ProgramSymbols(std::move(map), map_file);
            else
                output("stderr", "h112-dap: " + error + "; no labels or source lines\n");
        }
    }
    for (const MapWord& w : symbols_.map().words) {
        // Data words are left out, so that a breakpoint on a line lands on an instruction. Where a
        // word came from an expansion, the line that caused it is entered too, and a breakpoint
        // can be set on either line.
        if (w.kind != WordKind::Instruction) continue;
        instruction_lines_[w.file].emplace(w.line, w.address);
        if (w.expanded_from)
            instruction_lines_[w.expanded_from->file].emplace(w.expanded_from->line, w.address);
    }
}

// Starts the program after a launch or a restart. Without stopOnEntry it returns when the first
// run is over, since run_command() runs the program within this call.
void Session::configuration_done() {
    configured_ = true;
    if (stop_on_entry_)
        stopped("entry");
    else
        run_command(Command::Continue);
}

// --- Breakpoints --------------------------------------------------------------------

NameLookup Session::names() const {
    return symbols_.lookup();
}

std::optional<int32_t> Session::file_index(const std::string& path) const {
    // Compares by file rather than by text, as the client may write a path differently from the
    // debug map. nullopt means that the program has nothing from that file.
    for (size_t i = 0; i < symbols_.files().size(); ++i)
        if (same_file(symbols_.file_path(static_cast<int32_t>(i)), path))
            return static_cast<int32_t>(i);
    return std::nullopt;
}

json Session::source_of(int32_t file) const {
    const fs::path path = normal(symbols_.file_path(file));
    return {{"name", path.filename().string()}, {"path", path.string()}};
}

// Makes the part of a breakpoint that the three kinds share: address, condition, hit count and id.
// On a fault it fills in the error and returns nullopt, and the caller marks that breakpoint
// unverified without refusing the rest of the list. set_data_breakpoints() widens the range
// afterwards.
std::optional<Session::Point> Session::point_from(const json& bp, int32_t address,
                                                  std::string& error) {
    Point p;
    p.address = p.last = address;
    const std::string condition = trimmed(text_argument(bp, "condition"));
    if (!condition.empty()) {
        std::optional<Condition> c = Condition::parse(condition, names(), error);
        if (!c) {
            error = "condition: " + error;
            return std::nullopt;
        }
        // Held by a shared pointer to const, so that the point and the debugger's breakpoint can
        // use one parsed condition, and a later machine the same one.
        p.condition = std::make_shared<const Condition>(std::move(*c));
    }
    const std::string hits = trimmed(text_argument(bp, "hitCondition"));
    if (!hits.empty()) {
        const std::optional<int64_t> n = decimal(hits);
        // decimal() takes digits alone, so "3" is accepted, and ">3", "0" and "-1" are refused.
        if (!n || *n < 1) {
            error = "hit count: '" + hits + "' is not a number from 1 up (stop from that hit on)";
            return std::nullopt;
        }
        p.hit_target = *n;
    }
    // Numbered after the checks, so a refused condition or hit count uses up no id.
    p.id = next_point_id_++;
    return p;
}

json Session::verified(const Point& p) const {
    json b = {
        {"id", p.id}, {"verified", true}, {"instructionReference", std::to_string(p.address)}};
    // Line and source are added only where the symbols know them; an address without a source line
    // is still a verified breakpoint.
    if (const auto line = symbols_.line_of(p.address)) {
        b["line"] = line->line;
        b["source"] = source_of(line->file);
    }
    return b;
}

// Rebuilds the debugger's whole set from the three lists of points. The client replaces its
// breakpoints a list at a time, so clearing everything and setting it again saves working out what
// changed. Whoever changes one of the lists must call this for the change to take effect.
void Session::apply_points() {
    if (!machine_) return;
    Debugger& d = machine_->debugger;
    for (const Breakpoint& b : d.breakpoints()) d.clear_breakpoint(b.address);
    for (const Watchpoint& w : d.watchpoints()) d.clear_watchpoint(w.address);
    const auto set = [&d](const Point& p) {
        Breakpoint b;
        b.address = p.address;
        b.condition = p.condition;
        b.hit_target = p.hit_target;
        d.set_breakpoint(b);
    };
    for (const Point& p : function_points_) set(p);
    for (const auto& [file, points] : source_points_)
        for (const Point& p : points) set(p);
    for (const Point& p : data_points_) {
        Watchpoint w;
        w.address = p.address;
        w.last = p.last;
        w.on_read = p.on_read;
        w.condition = p.condition;
        w.hit_target = p.hit_target;
        d.set_watchpoint(w);
    }
}

// Replaces the breakpoints of one source file and leaves those of the other files as they are. The
// answers must stand in the order of the breakpoints asked for, one for each, because the client
// matches them by position; so even those that cannot be set get an entry.
void Session::set_breakpoints(const json& args, json& body) {
    const json& source = args.at("source");
    const std::string path = text_argument(source, "path");
    if (path.empty()) throw Refusal{"setBreakpoints: the source has no path"};
    std::vector<json> wanted;
    // The list of bare line numbers is the older form of the request. Each number is turned into
    // an object, so that one loop serves both.
    if (const auto it = args.find("breakpoints"); it != args.end() && it->is_array())
        wanted.assign(it->begin(), it->end());
    else if (const auto lines = args.find("lines"); lines != args.end() && lines->is_array())
        for (const json& line : *lines) wanted.push_back({{"line", line}});
    const std::optional<int32_t> file = file_index(path);
    std::vector<Point> points;
    json answers = json::array();
    for (const json& bp : wanted) {
        const std::optional<int64_t> line = number_argument(bp, "line");
        if (!line) throw Refusal{"setBreakpoints: a breakpoint without a line"};
        json answer = {{"verified", false}, {"line", *line}, {"source", source}};
        const auto unverified = [&](const std::string& why) {
            answer["message"] = why;
            answers.push_back(answer);
        };
        if (!file) {
            unverified("no instruction of the program comes from this file");
            continue;
        }
        const auto& lines = instruction_lines_[*file];
        const auto at = lines.lower_bound(*line);
        if (at == lines.end()) {
            unverified("no instruction at or after line " + std::to_string(*line));
            continue;
        }
        std::string error;
        std::optional<Point> p = point_from(bp, at->second, error);
        if (!p) {
            unverified(error);
            continue;
        }
        answer = {{"id", p->id},
                  {"verified", true},
                  {"line", at->first},
                  {"source", source},
                  {"instructionReference", std::to_string(p->address)}};
        answers.push_back(answer);
        points.push_back(std::move(*p));
    }
    // Keyed by the normal path, so the next request for this file finds the same entry. An empty
    // list thereby removes the file's breakpoints.
    source_points_[normal(path).string()] = std::move(points);
    apply_points();
    body = {{"breakpoints", answers}};
}

// Each request brings the complete list, so the former one is replaced. A name may be whatever
// parse_address() accepts; one that fails gets an unverified answer in its place, and the others
// are still set.
void Session::set_function_breakpoints(const json& args, json& body) {
    std::vector<Point> points;
    json answers = json::array();
    for (const json& bp : args.at("breakpoints")) {
        const std::string name = trimmed(text_argument(bp, "name"));
        std::string error;
        const std::optional<int32_t> address = parse_address(name, names(), error);
        std::optional<Point> p;
        if (address) p = point_from(bp, *address, error);
        if (!p) {
            answers.push_back({{"verified", false}, {"message", name + ": " + error}});
            continue;
        }
        answers.push_back(verified(*p));
        points.push_back(std::move(*p));
    }
    function_points_ = std::move(points);
    apply_points();
    body = {{"breakpoints", answers}};
}

// Tells the client whether a name can be watched and gives it the dataId that
// set_data_breakpoints() will get back. A null dataId with a reason in the description is a normal
// answer, not a failed request.
void Session::data_breakpoint_info(const json& args, json& body) {
    const std::string name = trimmed(text_argument(args, "name"));
    const std::optional<int64_t> scope = number_argument(args, "variablesReference");
    const auto none = [&body](const std::string& why) {
        body = {{"dataId", nullptr}, {"description", why}};
    };
    // With a scope given, the name is a variable shown there, and those of the registers and the
    // display have no address in memory.
    if (scope && *scope != kLabels) {
        none("only the words of memory can be watched: a label's, or an address");
        return;
    }
    std::string error;
    std::optional<PointDescription> desc;
    if (scope) {
        const std::optional<int64_t> value = symbols_.value(name);
        // Symbols may stand for values that are no address; one outside memory cannot be watched.
        if (value && *value >= 0 && *value <= kAddressMask) {
            desc.emplace();
            desc->first = desc->last = static_cast<int32_t>(*value);
        } else {
            error = "no label of that name";
        }
    } else {
        desc = parse_point(name, names(), true, error);
        // The client sends the condition and the hit count along with the breakpoint itself;
        // accepted here too, they would be lost, since the dataId carries addresses only.
        if (desc && (!desc->condition.empty() || desc->hits != 1)) {
            desc.reset();
            error = "give the condition and the hit count in the breakpoint's own fields";
        }
    }
    if (!desc) {
        none(name + ": " + error);
        return;
    }
    // The id is the address in decimal, or the first and last joined by "..": the words 64 to 67
    // become "64..67". set_data_breakpoints() takes this form apart again, so the two must change
    // together.
    const std::string id = desc->first == desc->last
                               ? std::to_string(desc->first)
                               : std::to_string(desc->first) + ".." + std::to_string(desc->last);
    const std::string words = desc->first == desc->last
                                  ? "the word " + octal(desc->first)
                                  : "the words " + octal(desc->first) + " to " + octal(desc->last);
    body = {{"dataId", id},
            {"description", name + " (" + words + ")"},
            {"accessTypes", json::array({"write", "read", "readWrite"})},
            {"canPersist", true}};
}

void Session::set_data_breakpoints(const json& args, json& body) {
    std::vector<Point> points;
    json answers = json::array();
    for (const json& bp : args.at("breakpoints")) {
        const std::string id = text_argument(bp, "dataId");
        const size_t dots = id.find("..");
        // Without dots, substr() takes the whole id and the last word equals the first. Ids can
        // come back from an earlier session, so they are checked like other input: "67..64" or an
        // address beyond memory is refused.
        const std::optional<int64_t> first = decimal(id.substr(0, dots));
        const std::optional<int64_t> last =
            dots == std::string::npos ? first : decimal(id.substr(dots + 2));
        std::string error;
        std::optional<Point> p;
        if (!first || !last || *first > *last || *last > kAddressMask)
            error = "'" + id + "' names no words of memory";
        else
            p = point_from(bp, static_cast<int32_t>(*first), error);
        if (!p) {
            answers.push_back({{"verified", false}, {"message", error}});
            continue;
        }
        // point_from() made a point of one word; here it becomes the whole range.
        p->last = static_cast<int32_t>(*last);
        const std::string access = text_argument(bp, "accessType", "write");
        if (access != "write" && access != "read" && access != "readWrite") {
            answers.push_back({{"verified", false}, {"message", "accessType " + access + "?"}});
            continue;
        }
        p->on_read = access != "write";
        answers.push_back({{"id", p->id}, {"verified", true}});
        points.push_back(std::move(*p));
    }
    data_points_ = std::move(points);
    apply_points();
    body = {{"breakpoints", answers}};
}

// --- Running ------------------------------------------------------------------------

void Session::run_command(Command command) {
    Machine& m = *machine_;
    Debugger& debugger = m.debugger;
    for (;;) {
        // The callbacks set these flags during the run, so they are cleared before each one; a
        // flag left over would be taken for news of this run.
        interrupted_ = pause_asked_ = resume_ = false;
        const int32_t p = m.state.P & kAddressMask;
        // The instruction is read before the run, because afterwards P has moved on, and whether a
        // single step has executed an HLT is told from this word.
        const int32_t word = m.state.main_memory[static_cast<size_t>(p)];
        // One instruction runs, and it may be the HLT that ends the program.
        const bool one =
            command == Command::StepIn || (command == Command::Next && !is_named(word, p, "JMS"));
        running_ = command;
        DebugStop stop = DebugStop::None;
        switch (command) {
            case Command::Continue: stop = debugger.run(); break;
            case Command::Next: stop = debugger.step_over(); break;
            case Command::StepIn: stop = debugger.step_into(); break;
            case Command::StepOut: stop = debugger.step_out(); break;
            case Command::None: break;
        }
        running_ = Command::None;
        // What the program printed belongs ahead of the event that reports its stop.
        flush_printed();
        // A single step has halted if the instruction it ran was an HLT. For the longer runs, a
        // return without a stop reason and without an interruption means that the machine stopped
        // by itself.
        const bool halted =
            one ? is_named(word, p, "HLT") : stop == DebugStop::None && !interrupted_;
        if (halted) {
            exited();
            break;
        }
        // No stopped event here: the queued disconnect, terminate or restart below says what
        // becomes of the program.
        if (end_asked_) break;
        if (pause_asked_ || (interrupted_ && !resume_)) {
            stopped("pause");
            break;
        }
        if (interrupted_ && resume_) {
            // Breakpoints came during the continue: set them, and go on.
            while (!deferred_.empty()) {
                // Taken off the queue before it is handled, so that the queue stays in order
                // whatever the request does to it.
                const json message = std::move(deferred_.front());
                deferred_.pop_front();
                request(message);
            }
            continue;
        }
        if (stop == DebugStop::Breakpoint) {
            json ids = json::array();
            bool by_line = false;
            for (const auto& [file, points] : source_points_)
                for (const Point& point : points)
                    if (point.address == m.state.P) {
                        ids.push_back(point.id);
                        by_line = true;
                    }
            for (const Point& point : function_points_)
                if (point.address == m.state.P) ids.push_back(point.id);
            flush_printed();
            // The ids tell the client which of its breakpoints were hit. Several may share the
            // address; a line breakpoint among them decides the reason, and "function breakpoint"
            // is given when function breakpoints alone match.
            event("stopped",
                  {{"reason", by_line || ids.empty() ? "breakpoint" : "function breakpoint"},
                   {"threadId", 1},
                   {"allThreadsStopped", true},
                   {"hitBreakpointIds", ids}});
        } else if (stop == DebugStop::Watchpoint) {
            stopped("data breakpoint");
        } else {
            stopped("step");
        }
        break;
    }
    // What came during the run and waited for its end (a disconnect or a
    // restart among it, which may run the program again).
    end_asked_ = false;
    while (!deferred_.empty()) {
        // Removed before it is handled, since a restart in the queue calls run_command() again,
        // and that call empties the same queue. end_asked_ is cleared above for the same reason:
        // left set, it would cut the restarted run short without an event.
        const json message = std::move(deferred_.front());
        deferred_.pop_front();
        request(message);
    }
}

// Reports the end of a move backwards. Reaching the start of the history is a normal stop with an
// explanation, so the client keeps showing the machine where it now stands.
void Session::stepped_back(DebugStop stop, const char* what) {
    if (stop == DebugStop::Breakpoint) {
        stopped("breakpoint");
    } else if (stop == DebugStop::Watchpoint) {
        stopped("data breakpoint");
    } else if (stop == DebugStop::Stepped) {
        stopped("step");
    } else {
        stopped("step",
                std::string("reverse ") + what + ": at the oldest instruction the history holds");
    }
}

void Session::stopped(const std::string& reason, const std::string& description) {
    // Thread 1 is the only one there is, hence all threads have stopped.
    json body = {{"reason", reason}, {"threadId", 1}, {"allThreadsStopped", true}};
    if (!description.empty()) body["description"] = description;
    event("stopped", std::move(body));
}

void Session::exited() {
    // The exit code is 0 for each halt, whatever the registers hold.
    event("exited", {{"exitCode", 0}});
    end_of_program();
}

// Marks the program as ended but keeps the machine, so that its memory and registers can still be
// read. Until a restart, the commands that run or step are refused.
void Session::end_of_program() {
    ended_ = true;
    event("terminated");
}

// Called by the platform at each look at its events. It sends printed text that has waited long
// enough, which a program that prints without ending its line depends on, and then handles the
// messages that have come during a run.
void Session::look() {
    if (!printed_.empty() && (printed_.size() >= kPrintedMost ||
                              std::chrono::steady_clock::now() - printed_since_ >= kPrintedWait))
        flush_printed();
    // Between runs the messages are left to serve() or to the end of run_command(); taken here,
    // they could be handled in the middle of another request.
    if (running_ == Command::None) return;
    while (inbox_.waiting() && !done_) {
        // A limit of zero takes what is there without sleeping, so the run is not held up.
        const std::optional<Incoming> item = inbox_.take(std::chrono::microseconds::zero());
        if (!item) break;
        handle(*item);
    }
}

// Sleeps until a message comes or the time is up, while the program waits for a key. It returns at
// once if a message is there already, as the look that follows in the platform will take it. The
// printed text is sent first, so that a prompt is not held back during the sleep.
void Session::wait(std::chrono::microseconds limit) {
    if (running_ == Command::None || inbox_.waiting()) return;
    flush_printed();
    if (std::optional<Incoming> item = inbox_.take(limit)) handle(*item);
}

void Session::printed(int32_t c) {
    // The time runs from the first character held, not the latest, so steady printing cannot put
    // off the flush for ever.
    if (printed_.empty()) printed_since_ = std::chrono::steady_clock::now();
    // The carriage return, 13, becomes the line end the client expects, and it also sends the
    // line.
    printed_ += c == 13 ? '\n' : static_cast<char>(c);
    if (c == 13 || printed_.size() >= kPrintedMost) flush_printed();
}

void Session::flush_printed() {
    if (printed_.empty()) return;
    // The buffer is emptied before the event is sent, so a further flush on the way finds nothing
    // to send.
    const std::string text = std::exchange(printed_, {});
    event("output", {{"category", "stdout"}, {"output", text}});
}

void Session::type_text(std::string text) {
    if (!machine_) throw Refusal{"no program: launch one first"};
    // The line feed added here stands for the RETURN key, which ends what was typed.
    text += '\n';
    begin_paste(machine_->devices, text);
}

// --- What the machine shows ---------------------------------------------------------

std::string Session::word_text(int32_t word) const {
    return octal(word) + " (" + std::to_string(word) + ")";
}

// Lists the subroutines under way, innermost first, with the main program last. The debugger's
// stack holds calls, and there is one frame more than calls. All frames are built and then cut to
// the part asked for, because totalFrames must give the full number.
void Session::stack_trace(const json& args, json& body) {
    const MachineState& s = machine_->state;
    const std::vector<Frame> stack = machine_->debugger.call_stack();
    json frames = json::array();
    for (size_t k = 0; k <= stack.size(); ++k) {
        // A frame's name and its place come from different entries: the name from its own call,
        // the place from the call made out of it. If the main program called X and X called Y, the
        // frames are Y at P, X where it called Y, and the main program where it called X.
        const int32_t address = k == 0 ? s.P & kAddressMask : stack[k - 1].call_site;
        std::string name = "main program";
        if (k < stack.size()) {
            const int32_t entry = stack[k].entry;
            const std::string* label = symbols_.label_at(entry);
            name = label ? *label : symbols_.name_of(entry);
            if (name.empty()) name = "subroutine " + octal(entry);
        }
        json frame = {{"id", k},
                      {"name", name},
                      {"line", 0},
                      {"column", 0},
                      {"instructionPointerReference", std::to_string(address)}};
        if (const auto line = symbols_.line_of(address)) {
            frame["line"] = line->line;
            frame["column"] = 1;
            frame["source"] = source_of(line->file);
        } else {
            frame["presentationHint"] = "subtle";
        }
        frames.push_back(std::move(frame));
    }
    const int64_t total = static_cast<int64_t>(frames.size());
    const int64_t first =
        std::clamp<int64_t>(number_argument(args, "startFrame").value_or(0), 0, total);
    // Zero or no levels means all the rest: with 5 frames, a start of 3 and 10 levels, 2 frames
    // are sent.
    int64_t levels = number_argument(args, "levels").value_or(0);
    if (levels <= 0 || levels > total - first) levels = total - first;
    json shown = json::array();
    for (int64_t i = first; i < first + levels; ++i)
        shown.push_back(frames[static_cast<size_t>(i)]);
    body = {{"stackFrames", shown}, {"totalFrames", total}};
}

// The scopes are the same for each frame, since registers and memory are shared by the whole
// program; the request's frame is not looked at.
void Session::scopes(json& body) {
    body = {{"scopes",
             json::array(
                 {{{"name", "Registers"},
                   {"presentationHint", "registers"},
                   {"variablesReference", kRegisters},
                   {"expensive", false}},
                  {{"name", "Labels"}, {"variablesReference", kLabels}, {"expensive", false}},
                  {{"name", "Display"}, {"variablesReference", kDisplay}, {"expensive", false}}})}};
}

void Session::variables(const json& args, json& body) {
    const MachineState& s = machine_->state;
    const int64_t ref = number_argument(args, "variablesReference").value_or(0);
    json list = json::array();
    // Returns a pointer to the entry just added, for the caller to complete. It holds until the
    // next add, which may move the list.
    const auto add = [&list](const std::string& name, const std::string& value) {
        list.push_back({{"name", name}, {"value", value}, {"variablesReference", 0}});
        return &list.back();
    };
    if (ref == kRegisters) {
        (*add("A", word_text(s.A)))["evaluateName"] = "A";
        json& p = *add("P", octal(s.P));
        p["evaluateName"] = "P";
        p["memoryReference"] = std::to_string(s.P & kAddressMask);
        (*add("W", word_text(s.W)))["evaluateName"] = "W";
        (*add("carry", std::to_string(s.carry)))["evaluateName"] = "carry";
        (*add("upper_bank", std::to_string(s.upper_bank)))["evaluateName"] = "upper_bank";
    } else if (ref == kLabels) {
        // Shows the labels that stand for a word of memory. The evaluateName in brackets asks for
        // the word itself, where the bare label would give its address.
        for (const MapSymbol& symbol : symbols_.map().symbols) {
            if (symbol.kind != SymbolKind::Label && symbol.kind != SymbolKind::Local) continue;
            if (symbol.value < 0 || symbol.value > kAddressMask) continue;
            const auto address = static_cast<int32_t>(symbol.value);
            json& v = *add(symbol.name, word_text(s.main_memory[static_cast<size_t>(address)]));
            v["type"] = "the word at " + octal(address);
            v["memoryReference"] = std::to_string(address);
            v["evaluateName"] = "[" + symbol.name + "]";
        }
    } else if (ref == kDisplay) {
        const auto& lines = machine_->devices.display.display_lines;
        for (size_t i = 0; i < lines.size(); ++i)
            add(std::to_string(i + 1), readable_line(lines[i]));
    } else {
        throw Refusal{"variables: no scope " + std::to_string(ref)};
    }
    body = {{"variables", list}};
}

// The new value may be an expression over the program's names, worked out with the machine as it
// stands before the change. The answer returns the value in the form that variables() shows.
void Session::set_variable(const json& args, json& body) {
    MachineState& s = machine_->state;
    const int64_t ref = number_argument(args, "variablesReference").value_or(0);
    const std::string name = text_argument(args, "name");
    const std::string text = text_argument(args, "value");
    std::string error;
    const std::optional<Condition> value = Condition::parse(text, names(), error);
    if (!value) throw Refusal{"'" + text + "': " + error};
    const int64_t v = value->value(s);
    // Checks the range before the conversion to 32 bits. It throws before the assignment takes
    // place, so a refused value leaves the register or the word as it was.
    const auto within = [&](int64_t low, int64_t high) {
        if (v < low || v > high)
            throw Refusal{name + " takes " + std::to_string(low) + " to " + std::to_string(high) +
                          ", not " + std::to_string(v)};
        return static_cast<int32_t>(v);
    };
    constexpr int64_t kLowest = INT32_MIN, kHighest = INT32_MAX;
    if (ref == kRegisters) {
        if (name == "A") {
            s.A = within(kLowest, kHighest);
            body = {{"value", word_text(s.A)}};
        } else if (name == "P") {
            s.P = within(0, kAddressMask);
            body = {{"value", octal(s.P)}};
        } else if (name == "W") {
            s.W = within(kLowest, kHighest);
            body = {{"value", word_text(s.W)}};
        } else if (name == "carry") {
            s.carry = within(0, 1);
            body = {{"value", std::to_string(s.carry)}};
        } else if (name == "upper_bank") {
            s.upper_bank = within(0, 1);
            body = {{"value", std::to_string(s.upper_bank)}};
        } else {
            throw Refusal{"no register " + name};
        }
    } else if (ref == kLabels) {
        // The client sends the bare label, but what changes is the word at its address, not the
        // label's value.
        const std::optional<int64_t> address = symbols_.value(name);
        if (!address || *address < 0 || *address > kAddressMask) throw Refusal{"no label " + name};
        int32_t& word = s.main_memory[static_cast<size_t>(*address)];
        word = within(kLowest, kHighest);
        body = {{"value", word_text(word)}};
    } else {
        throw Refusal{"only the registers and the labels' words can be set"};
    }
}

// Works out an expression or passes text to the program's keyboard. "type ..." does the latter at
// any time, and during a run so does whatever is entered in the debug console; other contexts,
// such as a hover, are refused while the machine runs.
void Session::evaluate(const json& args, json& body) {
    const std::string expression = trimmed(text_argument(args, "expression"));
    const std::string context = text_argument(args, "context");
    const bool typed = expression == "type" || expression.rfind("type ", 0) == 0;
    if (typed || (running_ != Command::None && context == "repl")) {
        // Five characters cover "type" and its space: "type RUN" leaves "RUN". A bare "type" is
        // only four long, so min() keeps substr() in range and RETURN alone is typed.
        std::string text =
            typed ? expression.substr(std::min<size_t>(expression.size(), 5)) : expression;
        const size_t count = text.size();
        type_text(std::move(text));
        body = {{"result", "typed " + std::to_string(count) + " characters and RETURN"},
                {"variablesReference", 0}};
        return;
    }
    if (running_ != Command::None) throw Refusal{kRunning};
    std::string error;
    const std::optional<Condition> value = Condition::parse(expression, names(), error);
    if (!value) throw Refusal{expression + ": " + error};
    // Evaluated once and reused below, so the result and the address shown with it agree.
    const int64_t v = value->value(machine_->state);
    body = {{"result", octal(v) + " (" + std::to_string(v) + ")"}, {"variablesReference", 0}};
    // A label alone: its address, and the word there.
    const std::optional<int64_t> label = symbols_.value(expression);
    // The label's value must equal the expression's, so a name that the expression took for
    // something else is not shown as an address.
    if (label && *label == v && v >= 0 && v <= kAddressMask) {
        const int32_t word = machine_->state.main_memory[static_cast<size_t>(v)];
        body["result"] = octal(v) + ": " + word_text(word);
        body["memoryReference"] = std::to_string(v);
    }
}

// Finds the word that a memoryReference means. Digits alone are decimal, because that is how the
// references are written in the answers here: "100" is word 100. Whatever is not plain decimal
// goes to parse_address(), which lets a user enter a label.
int32_t Session::word_address(const json& args) const {
    const std::string reference = trimmed(text_argument(args, "memoryReference"));
    if (const std::optional<int64_t> n = decimal(reference)) {
        if (*n > kAddressMask)
            throw Refusal{"memoryReference " + reference + " lies outside memory (0 to 8191)"};
        return static_cast<int32_t>(*n);
    }
    std::string error;
    const std::optional<int32_t> address = parse_address(reference, names(), error);
    if (!address) throw Refusal{"memoryReference '" + reference + "': " + error};
    return *address;
}

void Session::read_memory(const json& args, json& body) {
    const Memory& memory = machine_->state.main_memory;
    const int64_t word = word_address(args);
    // Offsets and counts far beyond memory are held to a span that cannot overflow.
    constexpr int64_t kFar = int64_t{1} << 50;
    const int64_t offset =
        std::clamp<int64_t>(number_argument(args, "offset").value_or(0), -kFar, kFar);
    const int64_t count = number_argument(args, "count").value_or(0);
    if (count < 0) throw Refusal{"readMemory: a count below 0"};
    const int64_t first = word * kBytesPerWord + offset;
    // The count is held to the same span as the offset, so neither sum can overflow. For word 10,
    // offset 2 and count 4, the bytes run from 42 to 46, and the answer starts at byte 40, the
    // beginning of word 10.
    const int64_t end = first + std::min(count, kFar);
    // The answer starts at the first byte of the word that holds the first
    // byte asked for (of word 0 for bytes before memory), and ends where
    // memory does; the bytes asked for after that are unreadable.
    const int64_t from =
        std::max<int64_t>(first >= 0 ? first / kBytesPerWord * kBytesPerWord : 0, 0);
    // Beyond the end of memory the clamp would get a lower bound above its upper one, which is not
    // allowed; the answer is then simply empty. An end before memory is raised to from and gives
    // no bytes either.
    const int64_t to = from < kMemoryBytes ? std::clamp<int64_t>(end, from, kMemoryBytes) : from;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(to - from));
    for (int64_t b = from; b < to; ++b) bytes += static_cast<char>(byte_of(memory, b));
    body = {{"address", std::to_string(from / kBytesPerWord)}, {"data", base64(bytes)}};
    // For 8 bytes from the last word, 8191, the bytes run from 32764 to 32772; 4 are sent and 4
    // counted as unreadable.
    if (end > to) body["unreadableBytes"] = end - to;
}

// Writes bytes in the order in which read_memory() shows them. The data and its whole range are
// checked before the first byte is stored, so a refused request changes nothing.
void Session::write_memory(const json& args, json& body) {
    Memory& memory = machine_->state.main_memory;
    const int64_t word = word_address(args);
    const int64_t offset = number_argument(args, "offset").value_or(0);
    const std::optional<std::string> bytes = from_base64(text_argument(args, "data"));
    if (!bytes) throw Refusal{"writeMemory: data is not base64"};
    const auto size = static_cast<int64_t>(bytes->size());
    const int64_t first = word * kBytesPerWord + offset;
    if (offset < -kMemoryBytes || offset > kMemoryBytes || first < 0 || first + size > kMemoryBytes)
        throw Refusal{"writeMemory: the bytes would lie outside memory (8192 words of 4 bytes)"};
    for (int64_t i = 0; i < size; ++i) {
        const int64_t b = first + i;
        auto& target = memory[static_cast<size_t>(b / kBytesPerWord)];
        const int shift = static_cast<int>(8 * (b % kBytesPerWord));
        // The word is handled unsigned, one byte cut out and replaced: byte 5 lies in word 1 at
        // shift 8, so the mask clears bits 8 to 15 and leaves the other three bytes alone.
        auto bits = static_cast<uint32_t>(target);
        bits = (bits & ~(uint32_t{0xff} << shift)) |
               (static_cast<uint32_t>(static_cast<unsigned char>((*bytes)[static_cast<size_t>(i)]))
                << shift);
        target = static_cast<int32_t>(bits);
    }
    body = {{"bytesWritten", size}};
}

// Lists exactly as many entries as were asked for, one word to an instruction. The client relies
// on that number when it scrolls, so addresses outside memory are filled with invalid entries
// instead of being left out.
void Session::disassemble(const json& args, json& body) {
    const Memory& memory = machine_->state.main_memory;
    const int64_t word = word_address(args);
    const int64_t kFar = int64_t{1} << 40;
    const int64_t offset =
        std::clamp<int64_t>(number_argument(args, "offset").value_or(0), -kFar, kFar);
    const int64_t skip =
        std::clamp<int64_t>(number_argument(args, "instructionOffset").value_or(0), -kFar, kFar);
    const int64_t count = number_argument(args, "instructionCount").value_or(0);
    // Bounds the size of the answer, since an entry is made for each address, even outside memory.
    if (count < 0 || count > kMaxDisassembly)
        throw Refusal{"disassemble: instructionCount " + std::to_string(count) + " (0 to " +
                      std::to_string(kMaxDisassembly) + ")"};
    // Symbols are shown unless the request turns them off.
    const bool symbols = flag_argument(args, "resolveSymbols") || !args.contains("resolveSymbols");
    // Offsets in bytes: 4 a word, rounded down to the word.
    const int64_t byte = word * kBytesPerWord + offset;
    // Plain division rounds towards zero, so negative bytes are shifted first to round down: byte
    // -1 gives (-1 - 3) / 4 = -1, and byte -5 gives -8 / 4 = -2. The instruction offset is added
    // after that, as it already counts words.
    const int64_t first =
        (byte >= 0 ? byte / kBytesPerWord : (byte - kBytesPerWord + 1) / kBytesPerWord) + skip;
    json list = json::array();
    for (int64_t a = first; a < first + count; ++a) {
        if (a < 0 || a > kAddressMask) {
            list.push_back({{"address", std::to_string(a)},
                            {"instruction", "?"},
                            {"presentationHint", "invalid"}});
            continue;
        }
        const auto address = static_cast<int32_t>(a);
        const int32_t w = memory[static_cast<size_t>(address)];
        std::string text = instruction_text(w, address);
        // The operand is looked up as a name only where the instruction takes an address; for
        // other operands a label of the same value would mean nothing.
        if (const std::optional<Decoded> d = decode(w, address);
            symbols && d && d->mnemonic && d->mnemonic->operand == OperandKind::Address) {
            const std::string target = symbols_.name_of(d->operand);
            if (!target.empty()) text += "  ; " + target;
        }
        json entry = {{"address", std::to_string(address)},
                      {"instructionBytes", octal(w)},
                      {"instruction", text}};
        if (const std::string* label = symbols ? symbols_.label_at(address) : nullptr)
            entry["symbol"] = *label;
        if (const auto line = symbols_.line_of(address)) {
            entry["location"] = source_of(line->file);
            entry["line"] = line->line;
        }
        list.push_back(std::move(entry));
    }
    body = {{"instructions", list}};
}

}  // namespace h112::dap
