// The debug adapter's session, driven by scripted requests as an editor
// sends them: each request after a run waits for the run's stop unless it
// is meant to come during the run.
#include "dap/session.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/machine.h"
#include "asm/assembler.h"
#include "asm/debug_map.h"
#include "temp_dir.h"

namespace h112::dap {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// The path is built from the place of this test's own source, so the tests do not depend on the
// working directory. It is normalized because it is compared as plain text with the paths the
// session reports: a ".." left inside would make equal files look different.
const std::string kHello =
    (fs::path(__FILE__).parent_path() / ".." / ".." / "programs" / "src" / "hello.asm")
        .lexically_normal()
        .string();
// The print subroutine PRSTR that the hello program calls. It is kept as a path of its own because
// frames and breakpoints inside the subroutine are reported against this file and its line
// numbers, not against hello.asm.
const std::string kPrstr =
    (fs::path(__FILE__).parent_path() / ".." / ".." / "programs" / "lib" / "prstr.inc")
        .lexically_normal()
        .string();

// Lines: 3 CLA, 4 ISZ, 5 JMP, 6 the loop without end, 7 a data word, 9 HLT.
const char* const kLoop =
    "; a counting loop, then a loop without end\n"
    "        *0200\n"
    "START:  CLA\n"
    "        ISZ COUNT\n"
    "        JMP .-1\n"
    "LOOP:   JMP LOOP\n"
    "COUNT:  0\n"
    "\n"
    "ENDS:   HLT\n";

// True for the requests that may set the program going. The Client holds back what follows such a
// request until the run stops or is refused, so a run command missing from this list would let
// later requests reach the session in the middle of its run.
bool is_run(const std::string& command) {
    for (const char* c : {"configurationDone", "continue", "next", "stepIn", "stepOut", "stepBack",
                          "reverseContinue", "restart"})
        if (command == c) return true;
    return false;
}

// The editor's side: requests in turn, and what the session sent.
class Client final : public Inbox {
  public:
    // The callback reaches into sent_, answered_ and the blocked flags, so session_ is declared as
    // the last member: members are built in order of declaration and destroyed in reverse, and
    // thus the rest exist for as long as the session can call back.
    Client() : session_(*this, [this](const json& m) { sent(m); }) {}

    // Queues a request; its seq.
    // `after`: held back until the request of that seq has its response.
    int64_t send(const std::string& command, json args = json::object(), bool during_run = false,
                 int64_t after = 0) {
        // Numbers start at 1 and rise by one a request, so after start() initialize is request 1
        // and launch is request 2. The tests rely on this when they ask for refusal(2). Empty
        // arguments are left out of the message altogether, so the session also meets requests
        // without that key.
        json m = {{"seq", next_seq_}, {"type", "request"}, {"command", command}};
        if (!args.empty()) m["arguments"] = std::move(args);
        script_.push_back({{Incoming::Kind::Message, std::move(m), {}}, during_run, after});
        return next_seq_++;
    }
    // Puts a ready-made item in the script, for input that send() cannot make. It takes no number
    // from next_seq_, so a message sent this way must bring a seq that does not collide with the
    // counted ones.
    void send_item(Incoming item) { script_.push_back({std::move(item), false}); }
    // The usual start: initialize, launch, and (after breakpoints) configurationDone.
    void start(json launch) {
        // Only these two requests are queued here, so a test can put its breakpoints between
        // launch and configurationDone, the request that lets the program go.
        send("initialize", {{"adapterID", "h112"}});
        send("launch", std::move(launch));
    }
    // Nothing reaches the session before this call: the send functions only fill the script.
    // Serving goes on until take() reports the end of the channel or a request such as disconnect
    // finishes it, so answers, events and machine state are to be looked at afterwards.
    int serve() { return session_.serve(); }
    // Dereferences the session's machine without a check, so it is for tests whose launch was
    // accepted.
    Machine& machine() { return *session_.machine(); }

    const std::vector<json>& messages() const { return sent_; }
    // Finds the first response with the given request_seq. If there is none, the test is marked as
    // failed but goes on with an empty object, which body() and refusal() can read through their
    // defaults.
    json response(int64_t seq) const {
        for (const json& m : sent_)
            if (m["type"] == "response" && m["request_seq"] == seq) return m;
        ADD_FAILURE() << "no response to request " << seq;
        return json::object();
    }
    json body(int64_t seq) const {
        const json r = response(seq);
        // A missing success flag counts as false here and as true in refusal(), so in both a
        // response without the flag fails the check instead of passing by default. The whole
        // response is printed on failure.
        EXPECT_EQ(r.value("success", false), true) << r.dump();
        return r.value("body", json::object());
    }
    std::string refusal(int64_t seq) const {
        const json r = response(seq);
        EXPECT_EQ(r.value("success", true), false) << r.dump();
        return r.value("message", "");
    }
    std::vector<json> events(const std::string& name) const {
        std::vector<json> out;
        // An event without a body still gives an entry, a null, so the size of the result is the
        // number of such events sent.
        for (const json& m : sent_)
            if (m["type"] == "event" && m["event"] == name) out.push_back(m.value("body", json()));
        return out;
    }
    // The printer's text, in the order of its output events.
    std::string printed() const {
        std::string out;
        for (const json& e : events("output"))
            if (e["category"] == "stdout") out += e["output"];
        return out;
    }
    // The reasons of the stopped events, and "exited" for an exit, in order.
    std::vector<std::string> stops() const {
        std::vector<std::string> out;
        for (const json& m : sent_) {
            if (m["type"] != "event") continue;
            // A halt shows up as "exited"; the terminated event is passed over here, so tests that
            // care about it count it with events().
            if (m["event"] == "stopped") out.push_back(m["body"]["reason"]);
            if (m["event"] == "exited") out.push_back("exited");
        }
        return out;
    }

    // Inbox.
    std::optional<Incoming> take(std::chrono::microseconds limit) override {
        // The script moves on only when its front request may go, so requests arrive strictly in
        // the order they were queued. One held at the front holds back all those behind it, even
        // those marked for during a run.
        if (waiting()) {
            Incoming item = std::move(script_.front().item);
            script_.pop_front();
            if (item.kind == Incoming::Kind::Message) {
                // The command is looked at as json first because a scripted message may carry
                // something else than a string, such as the number 3 in the first test.
                const json command = item.message["command"];
                if (command.is_string() && is_run(command) && !blocked_) {
                    // The block begins when the run request is handed over, not when it is queued.
                    // A run command sent while another run is on does not replace blocked_by_:
                    // when the pause test sends "next" in the middle of a run, its refusal must
                    // not count as the end of the run that configurationDone began.
                    blocked_ = true;
                    blocked_by_ = item.message["seq"];
                }
            }
            return item;
        }
        // With nothing more to send (or a run that never stops) the channel ends.
        if (limit == kForever) return Incoming{Incoming::Kind::End, {}, {}};
        // A wait with a limit gets its answer at once and without sleeping, so a running session
        // goes straight back to its program and the tests do not depend on the clock.
        return std::nullopt;
    }
    bool waiting() const override {
        if (script_.empty()) return false;
        const Scripted& next = script_.front();
        // Zero means no condition, which works because the counted seqs begin at 1. Any response
        // to the awaited request will do, a refusal included.
        if (next.after != 0 && !answered_.contains(next.after)) return false;
        // During a run only requests marked during_run pass. The others wait until sent() sees the
        // stop.
        return !blocked_ || next.during_run;
    }

  private:
    struct Scripted {
        Incoming item;
        bool during_run = false;
        int64_t after = 0;
    };
    void sent(const json& m) {
        sent_.push_back(m);
        // Answers are noted as they come, because waiting() may be asked about them before serve()
        // has returned.
        if (m["type"] == "response") answered_.insert(m["request_seq"].get<int64_t>());
        // Either event ends the wait: "stopped" for a pause, step or breakpoint, "terminated" for
        // a program that halted. The successful response to a run request does not end it, since
        // the program may still be running then. Without "terminated" here, a request queued after
        // a halt would be held until the channel ends.
        if (m["type"] == "event" && (m["event"] == "stopped" || m["event"] == "terminated"))
            blocked_ = false;
        // A run refused: no stop comes.
        if (m["type"] == "response" && m["success"] == false && m["request_seq"] == blocked_by_)
            blocked_ = false;
    }

    std::deque<Scripted> script_;
    bool blocked_ = false;
    int64_t blocked_by_ = 0;  // the run's request
    std::set<int64_t> answered_;
    std::vector<json> sent_;
    int64_t next_seq_ = 1;
    Session session_;
};

// A frame as the pair [path, line], to be compared with json({path, line}) in one check. A frame
// without a source gives an empty path.
json where(const json& frame) {
    return {frame.value("source", json::object()).value("path", ""), frame["line"]};
}

TEST(DapSession, RefusesRequestsOutOfOrderAndUnknownAndGoesOn) {
    Client c;
    const int64_t early = c.send("stackTrace", {{"threadId", 1}});
    const int64_t init = c.send("initialize", {{"adapterID", "h112"}});
    const int64_t again = c.send("initialize");
    const int64_t before_launch = c.send("stackTrace", {{"threadId", 1}});
    // The Client counts this as a run and blocks. Since nothing is launched it is refused, and
    // that refusal lifts the block, so the next request gets through.
    const int64_t configured = c.send("configurationDone");
    const int64_t unknown = c.send("flyToTheMoon");
    const int64_t no_program = c.send("launch", {{"program", 5}});
    // This item has no seq to answer to, so the complaint is expected as an output event instead
    // of a response.
    c.send_item({Incoming::Kind::Malformed, {}, "a message that is not a JSON object"});
    // Valid JSON, but with no type and with a number for its command. It does have a seq, so it
    // must be refused under that number; 77 lies well beyond the numbers the counter reaches in
    // this test.
    c.send_item({Incoming::Kind::Message, {{"seq", 77}, {"command", 3}}, {}});
    const int64_t threads = c.send("threads");
    const int64_t bye = c.send("disconnect");
    // The refusals before it must not end the session: the threads request and the disconnect are
    // still answered, and serve() returns 0.
    EXPECT_EQ(c.serve(), 0);

    EXPECT_NE(c.refusal(early).find("initialize first"), std::string::npos);
    EXPECT_TRUE(c.body(init)["supportsStepBack"]);
    EXPECT_NE(c.refusal(again).find("already"), std::string::npos);
    EXPECT_NE(c.refusal(before_launch).find("launch one first"), std::string::npos);
    EXPECT_NE(c.refusal(configured).find("launch one first"), std::string::npos);
    EXPECT_NE(c.refusal(unknown).find("unknown request: flyToTheMoon"), std::string::npos);
    EXPECT_NE(c.refusal(no_program).find("program: not a string"), std::string::npos);
    EXPECT_NE(c.refusal(77).find("not a request"), std::string::npos);
    ASSERT_FALSE(c.events("output").empty());
    EXPECT_NE(c.events("output")[0]["output"].get<std::string>().find("not a JSON object"),
              std::string::npos);
    EXPECT_EQ(c.body(threads)["threads"][0]["id"], 1);
    EXPECT_TRUE(c.response(bye)["success"]);
}

TEST(DapSession, ALaunchThatCannotStartIsRefusedWithItsReason) {
    const test::TempDir dir("h112-dap");
    dir.put("bad.asm", "        *0200\n        LDA NOWHERE\n        FLY 3\n");
    dir.put("loop.asm", kLoop);
    dir.put("empty.asm", "; nothing\n");
    dir.put("short.112", " 0 200 5 200 1 2 ");
    // Each launch goes with a piece of text its refusal must contain. The number 020000 is octal
    // for 8192, one past the last memory address, 8191, while "NOWHERE" is refused for naming no
    // label. The last case gives a plain file where a directory is wanted.
    const struct {
        json launch;
        std::string refusal;
    } cases[] = {
        {{{"program", dir.path("missing.asm")}}, dir.path("missing.asm")},
        {{{"program", dir.path("missing.112")}}, "cannot load the tape " + dir.path("missing.112")},
        {{{"program", dir.path("short.112")}}, "short.112"},
        {{{"program", dir.path("bad.asm")}}, dir.path("bad.asm") + ":2:"},
        {{{"program", dir.path("empty.asm")}}, "no words"},
        {{{"program", ""}}, "no program"},
        {{{"program", dir.path("loop.asm")}, {"speed", 9}}, "speed: 9"},
        {{{"program", dir.path("loop.asm")}, {"speed", "warp"}}, "speed: \"warp\""},
        {{{"program", dir.path("loop.asm")}, {"start", "NOWHERE"}}, "start: NOWHERE"},
        {{{"program", dir.path("loop.asm")}, {"start", 020000}}, "outside memory"},
        {{{"program", dir.path("loop.asm")}, {"cassetteDir", dir.path("loop.asm")}},
         "not a directory"},
    };
    for (const auto& k : cases) {
        Client c;
        c.start(k.launch);
        const int64_t threads = c.send("threads");
        c.serve();
        // Request 2 is the launch queued by start(). The "initialized" event must be missing too,
        // as it would invite the editor to send breakpoints for a program that is not there.
        EXPECT_NE(c.refusal(2).find(k.refusal), std::string::npos)
            << k.launch.dump() << ": " << c.refusal(2);
        EXPECT_TRUE(c.response(threads)["success"]) << "the adapter goes on";
        EXPECT_TRUE(c.events("initialized").empty());
    }
    // The assembler's messages come as output events too, each on its line.
    Client c;
    c.start({{"program", dir.path("bad.asm")}});
    c.serve();
    std::string errors;
    for (const json& e : c.events("output"))
        if (e["category"] == "stderr") errors += e["output"];
    EXPECT_NE(errors.find(dir.path("bad.asm") + ":2:"), std::string::npos) << errors;
    EXPECT_NE(errors.find(dir.path("bad.asm") + ":3:"), std::string::npos) << errors;
    // The refusal itself carries the later error as well, not just the first one, which the case
    // above already looks for.
    EXPECT_NE(c.refusal(2).find(":3:"), std::string::npos);
}

TEST(DapSession, ATapeLaunchesWithTheMapBesideItAndASourceWithItsIncludes) {
    const test::TempDir dir("h112-dap");
    dir.put("loop.asm", kLoop);
    AssembleOptions options;
    options.source_name = dir.path("loop.asm");
    // The tape and its map come from one assembly, so the addresses on the tape and the lines in
    // the map agree. The name given in the options is the path that the breakpoint and the stack
    // frame below have to match.
    const Assembly a = assemble(kLoop, options);
    std::string error;
    const auto words = tape_image(a, error);
    ASSERT_TRUE(words) << error;
    std::string tape;
    // A tape file is text: each word in decimal with a space on both sides.
    for (const int32_t w : *words) tape += " " + std::to_string(w) + " ";
    dir.put("loop.112", tape);
    // The map is found by its name: loop.map goes with loop.112. The same tape is also stored as
    // bare.112, which has no map beside it, to show what is left without one.
    dir.put("loop.map", map_json(a.map));
    dir.put("bare.112", tape);
    std::filesystem::create_directories(dir.dir() / "inc");
    dir.put("inc/twice.inc", "TWICE:  0\n        JMP I TWICE\n");
    dir.put("main.asm",
            "        *0200\n        JMS TWICE\n        HLT\n        INCLUDE \"twice.inc\"\n");

    Client c;
    c.start({{"program", dir.path("loop.112")}, {"stopOnEntry", true}});
    const int64_t set = c.send("setBreakpoints", {{"source", {{"path", dir.path("loop.asm")}}},
                                                  {"breakpoints", {{{"line", 6}}}}});
    c.send("configurationDone");
    const int64_t entry = c.send("stackTrace", {{"threadId", 1}});
    c.serve();
    EXPECT_EQ(where(c.body(entry)["stackFrames"][0]), json({dir.path("loop.asm"), 3}));
    EXPECT_TRUE(c.body(set)["breakpoints"][0]["verified"]);

    Client bare;
    bare.start({{"program", dir.path("bare.112")}, {"start", "0203"}, {"stopOnEntry", true}});
    bare.send("configurationDone");
    const int64_t nowhere = bare.send("stackTrace", {{"threadId", 1}});
    bare.serve();
    const json frame = bare.body(nowhere)["stackFrames"][0];
    EXPECT_EQ(frame["line"], 0);
    EXPECT_EQ(frame["instructionPointerReference"], std::to_string(0203));
    ASSERT_FALSE(bare.events("output").empty());
    EXPECT_NE(bare.events("output")[0]["output"].get<std::string>().find("no debug map"),
              std::string::npos);

    // The same main.asm is launched twice. The included file lies in inc/ and not beside the
    // program, so without includeDirs the launch is refused by the name of the file; with the
    // relative "inc" it is found under the program's directory.
    Client without;
    without.start({{"program", dir.path("main.asm")}});
    without.serve();
    EXPECT_NE(without.refusal(2).find("twice.inc"), std::string::npos);
    Client with;
    with.start(
        {{"program", dir.path("main.asm")}, {"includeDirs", {"inc"}}, {"stopOnEntry", true}});
    with.send("configurationDone");
    with.send("stepIn", {{"threadId", 1}});
    const int64_t inside = with.send("stackTrace", {{"threadId", 1}});
    with.serve();
    EXPECT_EQ(where(with.body(inside)["stackFrames"][0]), json({dir.path("inc/twice.inc"), 2}));
    EXPECT_EQ(with.body(inside)["stackFrames"][0]["name"], "TWICE");
}

TEST(DapSession, AProgramStartsAtStartOrItsLowestWord) {
    const test::TempDir dir("h112-dap");
    // The two programs differ only in the label at 0200. With START there, the program begins at
    // 0200; with GO it begins at its lowest word, 020, even though that is a data word.
    dir.put("start.asm", "        *020\nTEN:    10\n        *0200\nSTART:  HLT\n");
    dir.put("plain.asm", "        *020\nTEN:    10\n        *0200\nGO:     HLT\n");
    // A null start leaves the argument out of the launch. A p of -1 marks a launch to be refused:
    // start.asm has no label GO, so "GO+1" cannot be worked out there, while in plain.asm it gives
    // 0200 + 1 = 0201. The text "17777" is octal, and the JSON number 5 is taken as it is.
    const struct {
        const char* program;
        json start;
        int32_t p;
    } cases[] = {{"start.asm", nullptr, 0200},   {"plain.asm", nullptr, 020},
                 {"start.asm", "GO+1", -1},      {"plain.asm", "GO+1", 0201},
                 {"plain.asm", "17777", 017777}, {"plain.asm", 5, 5}};
    for (const auto& k : cases) {
        Client c;
        json launch = {{"program", dir.path(k.program)}, {"stopOnEntry", true}};
        if (!k.start.is_null()) launch["start"] = k.start;
        c.start(launch);
        c.send("configurationDone");
        c.serve();
        if (k.p < 0) {
            EXPECT_NE(c.refusal(2).find("start: GO+1"), std::string::npos) << c.refusal(2);
            continue;
        }
        EXPECT_EQ(c.machine().state.P, k.p) << k.program << " " << k.start;
        // Addresses from 010000 (4096) up lie in the upper bank, so of these cases only the start
        // at 017777 must set the bit.
        EXPECT_EQ(c.machine().state.upper_bank, k.p >= 010000 ? 1 : 0);
    }
}

TEST(DapSession, FunctionBreakpointsTakeLabelsAndArithmetic) {
    Client c;
    c.start({{"program", kHello}});
    // One breakpoint of each kind: a label that does not exist, a local label with a hit count,
    // and a good address whose condition cannot be parsed. The first and the last must come back
    // unverified without spoiling the one between them.
    const int64_t set =
        c.send("setFunctionBreakpoints", {{"breakpoints",
                                           {{{"name", "NOWHERE"}},
                                            {{"name", "PRSTR.LOOP"}, {"hitCondition", "2"}},
                                            {{"name", "PRSTR+1"}, {"condition", "(("}}}}});
    c.send("configurationDone");
    const int64_t pointer = c.send("evaluate", {{"expression", "[PRSTR.P] - HELLO"}});
    c.serve();
    const json bps = c.body(set)["breakpoints"];
    ASSERT_EQ(bps.size(), 3u);
    EXPECT_FALSE(bps[0]["verified"]);
    EXPECT_NE(bps[0]["message"].get<std::string>().find("NOWHERE"), std::string::npos);
    EXPECT_TRUE(bps[1]["verified"]);
    EXPECT_EQ(bps[1]["line"], 12);
    EXPECT_EQ(bps[1]["source"]["path"], kPrstr);
    EXPECT_FALSE(bps[2]["verified"]);
    // The loop is passed once and stops the program at its second pass, when the pointer has moved
    // on by one: hence 1 for the pointer less the address of HELLO. Values are shown in octal with
    // the decimal in brackets.
    EXPECT_EQ(c.stops(), std::vector<std::string>{"function breakpoint"});
    EXPECT_EQ(c.events("stopped")[0]["hitBreakpointIds"], json({bps[1]["id"]}));
    EXPECT_EQ(c.body(pointer)["result"], "0001 (1)");
}

TEST(DapSession, ABreakpointMovesToTheNextInstructionLine) {
    const test::TempDir dir("h112-dap");
    dir.put("loop.asm", kLoop);
    Client c;
    // No configurationDone follows, so the program never runs in this test. Breakpoints are placed
    // and answered as soon as the launch has been accepted.
    c.start({{"program", dir.path("loop.asm")}, {"stopOnEntry", true}});
    const json source = {{"path", dir.path("loop.asm")}};
    const int64_t set = c.send("setBreakpoints", {{"source", source},
                                                  {"breakpoints",
                                                   {{{"line", 1}},
                                                    {{"line", 4}},
                                                    {{"line", 7}},
                                                    {{"line", 8}},
                                                    {{"line", 10}},
                                                    {{"line", 3}, {"condition", "A =="}},
                                                    {{"line", 3}, {"hitCondition", "0"}},
                                                    {{"line", 3}, {"hitCondition", "x"}}}}});
    // This file is no part of the program, so its breakpoint stays unverified. It also shows that
    // a request replaces the breakpoints of its own source alone: those of loop.asm are still
    // there at the final count.
    const int64_t other = c.send("setBreakpoints", {{"source", {{"path", dir.path("other.asm")}}},
                                                    {"breakpoints", {{{"line", 1}}}}});
    c.serve();
    const json bps = c.body(set)["breakpoints"];
    ASSERT_EQ(bps.size(), 8u);
    const struct {
        bool verified;
        int line;
        const char* message;
    } expected[] = {{true, 3, ""},  // the comment and the origin before the first instruction
                    {true, 4, ""},
                    {true, 9, ""},  // the data word and the blank line: on to the HLT
                    {true, 9, ""},
                    {false, 10, "no instruction at or after line 10"},
                    {false, 3, "condition: column"},
                    {false, 3, "hit count"},
                    {false, 3, "hit count"}};
    // Answers come in the order of the request, one for each breakpoint, refused ones included. An
    // empty expected message is found in any text, so for the verified ones that check is no
    // restriction.
    for (size_t i = 0; i < bps.size(); ++i) {
        EXPECT_EQ(bps[i]["verified"], expected[i].verified) << i << ": " << bps[i].dump();
        EXPECT_EQ(bps[i]["line"], expected[i].line) << i;
        EXPECT_EQ(bps[i]["source"], source) << i;
        EXPECT_NE(bps[i].value("message", "").find(expected[i].message), std::string::npos)
            << bps[i].dump();
    }
    EXPECT_EQ(bps[0]["instructionReference"], std::to_string(0200));
    EXPECT_EQ(bps[2]["instructionReference"], std::to_string(0205));
    EXPECT_FALSE(c.body(other)["breakpoints"][0]["verified"]);
    EXPECT_EQ(c.machine().debugger.breakpoints().size(), 3u) << "0200, 0201 and 0205";
}

TEST(DapSession, HelloStepByStepAndBackwards) {
    Client c;
    c.start({{"program", kHello}});
    c.send("setBreakpoints", {{"source", {{"path", kHello}}}, {"breakpoints", {{{"line", 8}}}}});
    c.send("configurationDone");
    const int64_t at_call = c.send("stackTrace", {{"threadId", 1}});
    c.send("next", {{"threadId", 1}});
    const int64_t after_call = c.send("stackTrace", {{"threadId", 1}});
    c.send("stepBack", {{"threadId", 1}});
    const int64_t inside = c.send("stackTrace", {{"threadId", 1}});
    // Set only now, after the call has been run through, so the first pass over the loop was not
    // interrupted and the reverse run has a breakpoint to find in the recorded past.
    c.send("setBreakpoints", {{"source", {{"path", kPrstr}}}, {"breakpoints", {{{"line", 12}}}}});
    c.send("reverseContinue", {{"threadId", 1}});
    const int64_t last_hit = c.send("stackTrace", {{"threadId", 1}});
    const int64_t pointer = c.send("evaluate", {{"expression", "[PRSTR.P] - HELLO"}});
    // An empty list clears the breakpoints of a source. Both files are cleared so that the
    // following continue runs on to the halt.
    c.send("setBreakpoints", {{"source", {{"path", kPrstr}}}, {"breakpoints", json::array()}});
    c.send("setBreakpoints", {{"source", {{"path", kHello}}}, {"breakpoints", json::array()}});
    c.send("continue", {{"threadId", 1}});
    // The program has halted by now. This second continue must be refused, and it adds no entry to
    // the list of stops.
    const int64_t halted = c.send("continue", {{"threadId", 1}});
    c.serve();

    EXPECT_EQ(c.stops(),
              (std::vector<std::string>{"breakpoint", "step", "step", "breakpoint", "exited"}));
    const json one = c.body(at_call)["stackFrames"];
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(where(one[0]), json({kHello, 8}));
    EXPECT_EQ(one[0]["instructionPointerReference"], std::to_string(0201));
    EXPECT_EQ(where(c.body(after_call)["stackFrames"][0]), json({kHello, 9}));
    // One instruction back from the return: the subroutine's last, its caller below it.
    const json two = c.body(inside)["stackFrames"];
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0]["name"], "PRSTR");
    EXPECT_EQ(where(two[0]), json({kPrstr, 14}));
    EXPECT_EQ(where(two[1]), json({kHello, 8}));
    EXPECT_EQ(two[1]["name"], "main program");
    // Back to the breakpoint's last hit: the text's 0 about to be read.
    EXPECT_EQ(where(c.body(last_hit)["stackFrames"][0]), json({kPrstr, 12}));
    // The text has six characters, H, E, L, L, O and the newline, at offsets 0 to 5, so offset 6
    // is the 0 that ends it.
    EXPECT_EQ(c.body(pointer)["result"], "0006 (6)");
    EXPECT_NE(c.refusal(halted).find("halted"), std::string::npos);
    // Printed once, live; the replays print nothing.
    EXPECT_EQ(c.printed(), "HELLO\n");
    ASSERT_EQ(c.events("exited").size(), 1u);
    EXPECT_EQ(c.events("exited")[0]["exitCode"], 0);
    EXPECT_EQ(c.events("terminated").size(), 1u);
    // The text was printed before the step over the JMS ended.
    size_t printed_at = 0, step_at = 0;
    // The index 0 stands for "not found yet", so both values keep the first match only. This holds
    // as long as the very first message is neither an output nor a stopped event.
    for (size_t i = 0; i < c.messages().size(); ++i) {
        const json& m = c.messages()[i];
        if (m["type"] == "event" && m["event"] == "output" && printed_at == 0) printed_at = i;
        if (m["type"] == "event" && m["event"] == "stopped" && m["body"]["reason"] == "step" &&
            step_at == 0)
            step_at = i;
    }
    EXPECT_LT(printed_at, step_at);
}

TEST(DapSession, ConditionsAndHitCountsChooseTheStop) {
    const struct {
        const char* condition;
        const char* hits;
        const char* pointer;  // [PRSTR.P] - HELLO at the stop
        const char* printed;
    } cases[] = {
        {"[PRSTR.P] == HELLO+2", "", "0002 (2)", "HE"},
        {"", "3", "0002 (2)", "HE"},
        {"[PRSTR.P] >= HELLO+1", "3", "0003 (3)", "HEL"},
        {"A == 'L'", "2", "0004 (4)", "HELL"},  // A holds the character printed last
    };
    for (const auto& k : cases) {
        Client c;
        c.start({{"program", kHello}});
        json bp = {{"line", 12}};
        // Empty texts are left out of the request, so these cases also cover a breakpoint with no
        // condition or no hit count at all.
        if (*k.condition) bp["condition"] = k.condition;
        if (*k.hits) bp["hitCondition"] = k.hits;
        const int64_t set =
            c.send("setBreakpoints", {{"source", {{"path", kPrstr}}}, {"breakpoints", {bp}}});
        c.send("configurationDone");
        const int64_t pointer = c.send("evaluate", {{"expression", "[PRSTR.P] - HELLO"}});
        c.serve();
        EXPECT_TRUE(c.body(set)["breakpoints"][0]["verified"]) << k.condition;
        // The script has no continue, so exactly one stop is expected: passes that fail the
        // condition or fall short of the count must leave no trace among the events.
        EXPECT_EQ(c.stops(), std::vector<std::string>{"breakpoint"}) << k.condition;
        EXPECT_EQ(c.body(pointer)["result"], k.pointer) << k.condition << " " << k.hits;
        EXPECT_EQ(c.printed(), k.printed) << k.condition << " " << k.hits;
    }
}

TEST(DapSession, ADataBreakpointStopsAfterTheWriteToItsWord) {
    Client c;
    c.start({{"program", kHello}, {"stopOnEntry", true}});
    // Reference 2 is the scope of labels and 1 that of registers. A label names a word of memory
    // and gets a dataId; a register has no address to watch, so its dataId is null, as it is for
    // an unknown name. Neither is a refusal.
    const int64_t info =
        c.send("dataBreakpointInfo", {{"variablesReference", 2}, {"name", "PRSTR.P"}});
    const int64_t registers =
        c.send("dataBreakpointInfo", {{"variablesReference", 1}, {"name", "A"}});
    const int64_t range = c.send("dataBreakpointInfo", {{"name", "HELLO..HELLO+6"}});
    const int64_t nothing = c.send("dataBreakpointInfo", {{"name", "NOWHERE"}});
    c.send("configurationDone");
    c.serve();
    const json id = c.body(info)["dataId"];
    ASSERT_TRUE(id.is_string());
    EXPECT_TRUE(c.body(registers)["dataId"].is_null());
    EXPECT_TRUE(c.body(nothing)["dataId"].is_null());
    // A range becomes its first and last address in decimal, both included: 131..137, the seven
    // words of the text with its closing 0.
    EXPECT_EQ(c.body(range)["dataId"], std::to_string(0203) + ".." + std::to_string(0211));

    Client d;
    d.start({{"program", kHello}});
    // The id obtained in the first session is used in a second one, so it must depend on the
    // program's addresses and not on anything the first session kept. The other two ids are bad:
    // 9000 lies beyond memory, and 3..2 ends before it begins.
    const int64_t set = d.send("setDataBreakpoints", {{"breakpoints",
                                                       {{{"dataId", id}, {"accessType", "write"}},
                                                        {{"dataId", "9000"}},
                                                        {{"dataId", "3..2"}}}}});
    d.send("configurationDone");
    const int64_t first = d.send("stackTrace", {{"threadId", 1}});
    const int64_t stored = d.send("evaluate", {{"expression", "[PRSTR.P] - HELLO"}});
    d.send("continue", {{"threadId", 1}});
    const int64_t second = d.send("stackTrace", {{"threadId", 1}});
    const int64_t counted = d.send("evaluate", {{"expression", "[PRSTR.P] - HELLO"}});
    d.serve();
    const json answers = d.body(set)["breakpoints"];
    EXPECT_EQ(answers[0]["verified"], true);
    EXPECT_EQ(answers[1]["verified"], false);
    EXPECT_EQ(answers[2]["verified"], false);
    EXPECT_EQ(d.stops(), (std::vector<std::string>{"data breakpoint", "data breakpoint"}));
    // After STA .P, and then after the ISZ .P that moves it on.
    EXPECT_EQ(where(d.body(first)["stackFrames"][0]), json({kPrstr, 12}));
    EXPECT_EQ(d.body(stored)["result"], "0000 (0)");
    EXPECT_EQ(where(d.body(second)["stackFrames"][0]), json({kPrstr, 18}));
    EXPECT_EQ(d.body(counted)["result"], "0001 (1)");
}

TEST(DapSession, APauseStopsARunAndOtherRequestsAreAnsweredMeanwhile) {
    const test::TempDir dir("h112-dap");
    dir.put("loop.asm", kLoop);
    Client c;
    // Starting at LOOP goes straight into the loop without end, so the run can end only by the
    // pause.
    c.start({{"program", dir.path("loop.asm")}, {"start", "LOOP"}});
    c.send("configurationDone");
    const int64_t threads = c.send("threads", {}, true);
    const int64_t stack = c.send("stackTrace", {{"threadId", 1}}, true);
    // The data are the bytes 01 00 00 00, the word 1 lowest byte first. Had the write been carried
    // out, word 0 would hold 1, which the check on the memory below would show.
    const int64_t write =
        c.send("writeMemory", {{"memoryReference", "0"}, {"data", "AQAAAA=="}}, true);
    const int64_t step = c.send("next", {{"threadId", 1}}, true);
    const int64_t typed =
        c.send("evaluate", {{"expression", "type 42"}, {"context", "repl"}}, true);
    const int64_t console = c.send("evaluate", {{"expression", "YES"}, {"context", "repl"}}, true);
    const int64_t pause = c.send("pause", {{"threadId", 1}}, true);
    // Not marked for during the run, so the Client holds it back until the pause has brought its
    // stopped event. The same request above, sent during the run, is refused.
    const int64_t after = c.send("stackTrace", {{"threadId", 1}});
    c.serve();
    EXPECT_EQ(c.stops(), std::vector<std::string>{"pause"});
    EXPECT_EQ(c.body(threads)["threads"].size(), 1u);
    EXPECT_NE(c.refusal(stack).find("running"), std::string::npos);
    EXPECT_NE(c.refusal(write).find("running"), std::string::npos);
    EXPECT_NE(c.refusal(step).find("running"), std::string::npos);
    EXPECT_TRUE(c.response(typed)["success"]);
    EXPECT_TRUE(c.response(console)["success"]);
    EXPECT_TRUE(c.response(pause)["success"]);
    EXPECT_EQ(c.machine().state.main_memory[0], 0) << "nothing written during the run";
    // Both texts are queued for the keyboard in the order sent, each with a newline after it. The
    // word "type" is a command and is not passed on.
    EXPECT_EQ(c.machine().devices.keyboard.paste_pending, "42\nYES\n");
    const json frame = c.body(after)["stackFrames"][0];
    EXPECT_EQ(frame["line"], 6) << "in the loop without end";

    // Breakpoints set during a continue: it stops, sets them and goes on to them.
    Client d;
    d.start({{"program", dir.path("loop.asm")}});
    d.send("configurationDone");
    const int64_t set = d.send(
        "setBreakpoints",
        {{"source", {{"path", dir.path("loop.asm")}}}, {"breakpoints", {{{"line", 6}}}}}, true);
    const int64_t at = d.send("stackTrace", {{"threadId", 1}});
    d.serve();
    EXPECT_TRUE(d.body(set)["breakpoints"][0]["verified"]);
    EXPECT_EQ(d.stops(), std::vector<std::string>{"breakpoint"});
    EXPECT_EQ(d.body(at)["stackFrames"][0]["line"], 6);

    // A restart during a run stops it and starts the program afresh, running.
    Client e;
    e.start({{"program", dir.path("loop.asm")}, {"start", "LOOP"}});
    e.send("configurationDone");
    const int64_t restart = e.send("restart", {}, true);
    // Held back until the restart has been answered, so that it pauses the new run. It must also
    // be marked for during the run: the restart sends no stopped event here, so the Client still
    // counts the program as running.
    e.send("pause", {{"threadId", 1}}, true, restart);
    e.serve();
    EXPECT_TRUE(e.response(restart)["success"]);
    EXPECT_EQ(e.stops(), std::vector<std::string>{"pause"});
    // A restart keeps the debug session going, so the editor must not be told that the program has
    // ended.
    EXPECT_TRUE(e.events("terminated").empty());
}

TEST(DapSession, AHaltEndsTheProgramAndARestartBeginsItAgain) {
    const test::TempDir dir("h112-dap");
    dir.put("loop.asm", kLoop);
    Client c;
    c.start({{"program", dir.path("loop.asm")}, {"start", "ENDS"}, {"stopOnEntry", true}});
    c.send("configurationDone");
    // Refused because the program stands at its first instruction with no call made. The refusal
    // lifts the Client's block, and the stepIn after it carries out the HLT.
    const int64_t out = c.send("stepOut", {{"threadId", 1}});
    c.send("stepIn", {{"threadId", 1}});
    const int64_t again = c.send("next", {{"threadId", 1}});
    c.send("restart");
    const int64_t at = c.send("stackTrace", {{"threadId", 1}});
    const int64_t bye = c.send("terminate");
    c.serve();
    EXPECT_NE(c.refusal(out).find("not in a subroutine"), std::string::npos);
    // The program halts once, and the restart goes back to the start given at launch and keeps its
    // stopOnEntry, so a second "entry" follows.
    EXPECT_EQ(c.stops(), (std::vector<std::string>{"entry", "exited", "entry"}));
    EXPECT_NE(c.refusal(again).find("halted"), std::string::npos);
    EXPECT_EQ(c.body(at)["stackFrames"][0]["line"], 9);
    EXPECT_TRUE(c.response(bye)["success"]);
    // One comes from the halt and one from the terminate request, which still gets its event after
    // the restart.
    EXPECT_EQ(c.events("terminated").size(), 2u);
}

TEST(DapSession, MemoryIsReadAndWrittenAsFourBytesAWordLowestFirst) {
    Client c;
    c.start({{"program", kHello}, {"stopOnEntry", true}});
    c.send("configurationDone");
    const int64_t text = c.send("readMemory", {{"memoryReference", "HELLO"}, {"count", 8}});
    // The word after HELLO's first becomes -2: FE FF FF FF.
    const int64_t write =
        c.send("writeMemory", {{"memoryReference", "HELLO"}, {"offset", 4}, {"data", "/v///w=="}});
    // Byte 5 is the second byte of the word at 0204. The answer begins at that word's first byte
    // and says so in its address, so three bytes asked for come back as the whole word of four.
    const int64_t inside =
        c.send("readMemory", {{"memoryReference", "HELLO"}, {"offset", 5}, {"count", 3}});
    // Two words are left from 8190 to the end of memory, 8 bytes or 12 characters of base64. The
    // rest of the count is reported as unreadable and not refused, and a count this large must not
    // lead to a buffer of its size.
    const int64_t huge =
        c.send("readMemory", {{"memoryReference", "8190"}, {"count", 1000000000000000}});
    // An offset counts bytes: 400 of them are 100 words past 8191. The reference itself is a valid
    // address, so the answer is empty with 4 unreadable bytes, while the reference 9000 further
    // down is refused outright.
    const int64_t past =
        c.send("readMemory", {{"memoryReference", "8191"}, {"offset", 400}, {"count", 4}});
    // The request covers bytes -8 to 3. What lies before address 0 is dropped, and the address in
    // the answer tells where the data really begin.
    const int64_t before =
        c.send("readMemory", {{"memoryReference", "0"}, {"offset", -8}, {"count", 12}});
    const int64_t outside = c.send("readMemory", {{"memoryReference", "9000"}, {"count", 4}});
    const int64_t negative = c.send("readMemory", {{"memoryReference", "0"}, {"count", -1}});
    // The text stands for 8 bytes, two words, of which just the first would fit at 8191. A read is
    // cut to what exists, but a write that leaves memory at either end is refused.
    const int64_t over =
        c.send("writeMemory", {{"memoryReference", "8191"}, {"data", "AAAAAAAAAAA="}});
    const int64_t under =
        c.send("writeMemory", {{"memoryReference", "0"}, {"offset", -4}, {"data", "AAAAAA=="}});
    const int64_t garbled = c.send("writeMemory", {{"memoryReference", "0"}, {"data", "A*=="}});
    c.serve();
    const std::string hello = std::to_string(0203);
    EXPECT_EQ(c.body(text)["address"], hello);
    EXPECT_EQ(c.body(text)["data"], "SAAAAEUAAAA=") << "'H' 0 0 0 'E' 0 0 0";
    EXPECT_EQ(c.body(write)["bytesWritten"], 4);
    EXPECT_EQ(c.machine().state.main_memory[0204], -2);
    EXPECT_EQ(c.body(inside)["address"], std::to_string(0204)) << "from the word's first byte";
    EXPECT_EQ(c.body(inside)["data"], "/v///w==");
    EXPECT_EQ(c.body(huge)["data"].get<std::string>().size(), 12u) << "8 bytes";
    EXPECT_EQ(c.body(huge)["unreadableBytes"], 1000000000000000 - 8);
    EXPECT_EQ(c.body(past)["data"], "");
    EXPECT_EQ(c.body(past)["unreadableBytes"], 4);
    EXPECT_EQ(c.body(before)["address"], "0");
    EXPECT_EQ(c.body(before)["data"], "AAAAAA==") << "the 4 bytes within memory";
    EXPECT_NE(c.refusal(outside).find("outside memory"), std::string::npos);
    EXPECT_NE(c.refusal(negative).find("count"), std::string::npos);
    EXPECT_NE(c.refusal(over).find("outside memory"), std::string::npos);
    EXPECT_NE(c.refusal(under).find("outside memory"), std::string::npos);
    EXPECT_NE(c.refusal(garbled).find("base64"), std::string::npos);
    EXPECT_EQ(c.machine().state.main_memory[0], 0);
    EXPECT_EQ(c.machine().state.main_memory[8191], 0);
}

TEST(DapSession, VariablesShowAndSetTheRegistersLabelsAndDisplay) {
    Client c;
    c.start({{"program", kHello}, {"stopOnEntry", true}});
    c.send("configurationDone");
    const int64_t scopes = c.send("scopes", {{"frameId", 0}});
    const int64_t registers = c.send("variables", {{"variablesReference", 1}});
    const int64_t labels = c.send("variables", {{"variablesReference", 2}});
    const int64_t display = c.send("variables", {{"variablesReference", 3}});
    // The requests are carried out in turn, so the lists asked for above show the values from
    // before these changes, and the evaluations below see the values after them.
    const int64_t set_a =
        c.send("setVariable", {{"variablesReference", 1}, {"name", "A"}, {"value", "0200+1"}});
    const int64_t set_p =
        c.send("setVariable", {{"variablesReference", 1}, {"name", "P"}, {"value", "HELLO"}});
    // The value 2 can be parsed but does not fit, as carry takes 0 or 1. The "((" for W fails
    // earlier, as an expression, and its refusal names the column.
    const int64_t carry =
        c.send("setVariable", {{"variablesReference", 1}, {"name", "carry"}, {"value", "2"}});
    const int64_t garbled =
        c.send("setVariable", {{"variablesReference", 1}, {"name", "W"}, {"value", "(("}});
    const int64_t word =
        c.send("setVariable", {{"variablesReference", 2}, {"name", "HELLO"}, {"value", "'J'"}});
    const int64_t screen =
        c.send("setVariable", {{"variablesReference", 3}, {"name", "1"}, {"value", "1"}});
    const int64_t label = c.send("evaluate", {{"expression", "HELLO"}, {"context", "hover"}});
    // The assignments above made A 0200 + 1 = 129 and P the address of HELLO, so both sides hold
    // and the result is 1, the value of a true comparison.
    const int64_t test =
        c.send("evaluate", {{"expression", "A == 129 && P == HELLO"}, {"context", "watch"}});
    const int64_t bad = c.send("evaluate", {{"expression", "A ==="}, {"context", "watch"}});
    c.serve();
    EXPECT_EQ(c.body(scopes)["scopes"].size(), 3u);
    std::vector<std::string> names;
    // The list is copied into a variable first: body() returns a temporary, and a loop directly
    // over its "variables" would go through a reference into an object already destroyed. The
    // labels are handled the same way.
    const json register_list = c.body(registers)["variables"];
    for (const json& v : register_list) names.push_back(v["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "P", "W", "carry", "upper_bank"}));
    EXPECT_EQ(c.body(registers)["variables"][1]["value"], "0200");
    bool hello = false;
    const json label_list = c.body(labels)["variables"];
    for (const json& v : label_list)
        if (v["name"] == "HELLO") {
            hello = true;
            EXPECT_EQ(v["value"], "0110 (72)") << "'H'";
            EXPECT_EQ(v["memoryReference"], std::to_string(0203));
        }
    EXPECT_TRUE(hello);
    EXPECT_EQ(c.body(display)["variables"].size(), 20u);
    EXPECT_EQ(c.body(set_a)["value"], "0201 (129)");
    EXPECT_EQ(c.machine().state.A, 129);
    EXPECT_EQ(c.machine().state.P, 0203);
    EXPECT_TRUE(c.response(set_p)["success"]);
    EXPECT_NE(c.refusal(carry).find("carry takes 0 to 1"), std::string::npos);
    EXPECT_NE(c.refusal(garbled).find("column"), std::string::npos);
    EXPECT_EQ(c.body(word)["value"], "0112 (74)");
    EXPECT_EQ(c.machine().state.main_memory[0203], 'J');
    // The display can be read as variables but not set, so the request is answered with a refusal.
    EXPECT_FALSE(c.response(screen)["success"]);
    // For a label the result is its address followed by the word there, already the 'J' written
    // through setVariable.
    EXPECT_EQ(c.body(label)["result"], "0203: 0112 (74)");
    EXPECT_EQ(c.body(label)["memoryReference"], std::to_string(0203));
    EXPECT_EQ(c.body(test)["result"], "0001 (1)");
    EXPECT_NE(c.refusal(bad).find("column"), std::string::npos);
}

TEST(DapSession, DisassemblyNamesTheInstructionsAndTheirLabels) {
    Client c;
    c.start({{"program", kHello}, {"stopOnEntry", true}});
    c.send("configurationDone");
    const int64_t code =
        c.send("disassemble", {{"memoryReference", "128"}, {"instructionCount", 3}});
    // Starts two instructions before address 0. The list keeps the length asked for, so the
    // addresses -2 and -1 are filled with entries marked invalid, and the first real one is at 0.
    const int64_t edge =
        c.send("disassemble",
               {{"memoryReference", "0"}, {"instructionOffset", -2}, {"instructionCount", 3}});
    const int64_t huge =
        c.send("disassemble", {{"memoryReference", "0"}, {"instructionCount", 100000000}});
    c.serve();
    const json list = c.body(code)["instructions"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["symbol"], "START");
    EXPECT_EQ(list[0]["address"], "128");
    EXPECT_EQ(list[0]["line"], 7);
    EXPECT_EQ(list[0]["location"]["path"], kHello);
    EXPECT_EQ(list[1]["instruction"].get<std::string>().substr(0, 3), "JMS");
    EXPECT_NE(list[1]["instruction"].get<std::string>().find("; PRSTR"), std::string::npos);
    EXPECT_EQ(list[2]["instruction"], "HLT");
    const json edges = c.body(edge)["instructions"];
    ASSERT_EQ(edges.size(), 3u);
    EXPECT_EQ(edges[0]["presentationHint"], "invalid");
    EXPECT_EQ(edges[1]["address"], "-1");
    EXPECT_EQ(edges[2]["address"], "0");
    EXPECT_FALSE(edges[2].contains("presentationHint"));
    // A count far beyond the size of memory is refused, not filled up with invalid entries as the
    // small one above is.
    EXPECT_NE(c.refusal(huge).find("instructionCount"), std::string::npos);
}

}  // namespace
}  // namespace h112::dap
