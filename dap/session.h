// The debug adapter's session: the protocol's requests answered, and its
// events sent, on one headless machine with its debugger and the program's
// names from its debug map. docs/debug-adapter.md lists the requests.
//
// The session runs on the machine's thread. While the machine stands it
// waits for the next message; while a command runs (continue, next, step
// in, step out), the machine's looks at its window system look at the
// messages too, without waiting: a pause stops the run at once, a few
// requests are answered as they come (threads; stackTrace and the others
// that need the machine standing are refused as "running"), and breakpoints
// set during a continue stop it, take effect and let it go on.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "asm/program_symbols.h"
#include "dap/dap_platform.h"
#include "dap/inbox.h"
#include "debug/condition.h"
#include "debug/debugger.h"

namespace h112 {
class Machine;
}

namespace h112::dap {

// How many instructions disassemble gives at most in one answer.
inline constexpr int64_t kMaxDisassembly = 65536;
// The bytes each memory word takes in readMemory and writeMemory: its 32
// bits, lowest byte first.
inline constexpr int64_t kBytesPerWord = 4;

class Session {
  public:
    using Send = std::function<void(const nlohmann::json&)>;

    // `send` writes one message to the channel.
    Session(Inbox& inbox, Send send);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Answers the messages until a disconnect or the channel's end: 0, or
    // 1 when the channel broke (its framing was wrong).
    int serve();

    // For the tests: the machine of the launched program, or nullptr.
    Machine* machine() { return machine_.get(); }

  private:
    enum class Command : uint8_t { None, Continue, Next, StepIn, StepOut };

    // A breakpoint as the session keeps it, to set again after a change.
    struct Point {
        int64_t id = 0;
        int32_t address = 0;
        int32_t last = 0;  // watchpoints: the last word watched
        std::shared_ptr<const Condition> condition;
        int64_t hit_target = 1;
        bool on_read = false;
    };

    // One message off the channel; false once the session is over.
    bool handle(const Incoming& item);
    void request(const nlohmann::json& message);
    // A request that comes while a command runs.
    void request_during_run(const nlohmann::json& message);
    void dispatch(const nlohmann::json& message);

    void respond(const nlohmann::json& request, nlohmann::json body = nlohmann::json::object());
    void fail(const nlohmann::json& request, const std::string& message);
    void event(const std::string& name, nlohmann::json body = nlohmann::json::object());
    void output(const std::string& category, const std::string& text);

    // The requests.
    void initialize(const nlohmann::json& args, nlohmann::json& body);
    void launch(const nlohmann::json& args);
    void configuration_done();
    void set_breakpoints(const nlohmann::json& args, nlohmann::json& body);
    void set_function_breakpoints(const nlohmann::json& args, nlohmann::json& body);
    void data_breakpoint_info(const nlohmann::json& args, nlohmann::json& body);
    void set_data_breakpoints(const nlohmann::json& args, nlohmann::json& body);
    void stack_trace(const nlohmann::json& args, nlohmann::json& body);
    void scopes(nlohmann::json& body);
    void variables(const nlohmann::json& args, nlohmann::json& body);
    void set_variable(const nlohmann::json& args, nlohmann::json& body);
    void evaluate(const nlohmann::json& args, nlohmann::json& body);
    void read_memory(const nlohmann::json& args, nlohmann::json& body);
    void write_memory(const nlohmann::json& args, nlohmann::json& body);
    void disassemble(const nlohmann::json& args, nlohmann::json& body);

    // The machine: made for the program at launch and again at restart.
    void start_machine(const nlohmann::json& args);
    void load_program(const std::string& program, const nlohmann::json& args, int32_t& start);
    void apply_points();
    // Runs a command to its stop and reports the stop.
    void run_command(Command command);
    void stepped_back(DebugStop stop, const char* what);
    void stopped(const std::string& reason, const std::string& description = {});
    void exited();
    void end_of_program();
    // At the run's looks: the messages that came, and the printer's text.
    void look();
    void wait(std::chrono::microseconds limit);
    void printed(int32_t c);
    void flush_printed();
    void type_text(std::string text);

    // Names and places.
    NameLookup names() const;
    nlohmann::json source_of(int32_t file) const;
    std::optional<int32_t> file_index(const std::string& path) const;
    std::string word_text(int32_t word) const;
    int32_t word_address(const nlohmann::json& args) const;  // a memoryReference
    std::optional<Point> point_from(const nlohmann::json& bp, int32_t address, std::string& error);
    nlohmann::json verified(const Point& p) const;

    Inbox& inbox_;
    Send send_;
    int64_t seq_ = 1;

    bool initialized_ = false;
    bool launched_ = false;
    bool configured_ = false;
    bool ended_ = false;  // the program halted (exited and terminated sent)
    bool done_ = false;   // disconnected, or the channel ended
    bool broken_ = false;
    nlohmann::json launch_args_;
    bool stop_on_entry_ = false;

    std::unique_ptr<DapPlatform> platform_;
    std::unique_ptr<Machine> machine_;
    ProgramSymbols symbols_;
    // The first instruction word of each source line: file -> line -> address.
    std::map<int32_t, std::map<int64_t, int32_t>> instruction_lines_;

    std::map<std::string, std::vector<Point>> source_points_;  // by the file's canonical path
    std::vector<Point> function_points_;
    std::vector<Point> data_points_;
    int64_t next_point_id_ = 1;

    // The command in progress, and what came while it ran.
    Command running_ = Command::None;
    bool interrupted_ = false;  // the session set running to 0
    bool pause_asked_ = false;
    bool resume_ = false;                  // a continue stopped to set breakpoints, to go on after
    bool end_asked_ = false;               // terminate or disconnect came during the run
    std::deque<nlohmann::json> deferred_;  // requests to answer once the run stops

    std::string printed_;  // the printer's text not yet sent
    std::chrono::steady_clock::time_point printed_since_;
};

}  // namespace h112::dap
