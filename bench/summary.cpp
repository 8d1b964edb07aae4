#include "bench/summary.h"

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>

#include "bench/suites.h"

namespace h112::bench {

namespace {

__attribute__((format(printf, 1, 2))) std::string text(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

constexpr double kMega = 1e6;

class Summary {
  public:
    Summary(const Recorder& figures, std::ostream& out) : figures_(figures), out_(out) {}

    void run_speed(const char* program);
    void against_switch(const char* program, int32_t speed);
    void in_turns_with_switch(const char* program, const char* what, int32_t speed);
    void recorded_speed(const char* group, const char* what);
    void debugger_window(int32_t speed);
    void time_travel();
    void events(const char* kind, const char* group, int32_t speed);
    void run_lamp_dark(int32_t speed);
    void key_wait(int32_t speed);
    void print_delay(int32_t speed);
    void print_program(int32_t speed);
    void print_superfast();
    void print_and_read();
    void spread(const char* benchmark, const char* what);
    void totals();

  private:
    std::optional<double> figure(const std::string& benchmark, const char* counter) const {
        return figures_.figure(benchmark, counter);
    }
    // A ratio from pairs of rounds (bench/measure.h): the median of the
    // pairs' ratios, and their least and greatest.
    struct Ratio {
        double median, min, max;
        // " [1.62-1.95]": the spread of the pairs.
        std::string spread() const { return text(" [%.3g-%.3g]", min, max); }
    };
    std::optional<Ratio> ratio(const std::string& benchmark, const std::string& name) const {
        const auto median = figure(benchmark, name.c_str());
        const auto min = figure(benchmark, (name + "_min").c_str());
        const auto max = figure(benchmark, (name + "_max").c_str());
        if (!median || !min || !max) return std::nullopt;
        return Ratio{*median, *min, *max};
    }
    void goal(const std::string& what, const std::string& figure, const std::string& aim,
              bool met) {
        out_ << text("%-30s %-76s %-22s %s\n", what.c_str(), figure.c_str(), aim.c_str(),
                     met ? "PASS" : "MISS");
        ++goals_;
        if (met) ++met_;
    }
    // A latency goal: the median, 99th percentile and maximum of a
    // benchmark's events (its counters `prefix`median_us and so on), the
    // maximum within `limit_ms` and none `lost` (its counter `prefix`lost);
    // a benchmark that measured no event misses it.
    void latency(const std::string& what, const std::string& benchmark, double limit_ms,
                 const char* prefix = "", const char* lost_word = "lost");
    // A figure shown beside the goals, for comparison.
    void note(const std::string& what, const std::string& figure) {
        out_ << text("%-30s %-76s %-22s\n", what.c_str(), figure.c_str(), "(no goal)");
    }

    const Recorder& figures_;
    std::ostream& out_;
    int goals_ = 0, met_ = 0;
};

// The run loop at "6 Superfast" and "3 Standard" against a loop of step
// alone and against the naive pump, from pairs of rounds.
void Summary::run_speed(const char* program) {
    const std::string name = bench_name("paired_speed", program);
    const auto bare = figure(name, "bare_instr/s");
    const auto naive = figure(name, "naive_instr/s");
    const auto fast = figure(name, "fused_superfast_instr/s");
    const auto standard = figure(name, "fused_standard_instr/s");
    if (!bare || !naive || !fast || !standard) return;
    const std::string superfast_name = text("run speed %s superfast", program);
    if (const auto r = ratio(name, "superfast/bare")) {
        goal(superfast_name,
             text("%.1f M/s = %.2f x bare %.1f M/s", *fast / kMega, r->median, *bare / kMega) +
                 r->spread(),
             ">= 0.60 x bare", r->median >= 0.60);
    }
    if (const auto r = ratio(name, "superfast/naive")) {
        goal(superfast_name,
             text("%.1f M/s = %.0f x naive %.2f M/s", *fast / kMega, r->median, *naive / kMega) +
                 r->spread(),
             ">= 300 x naive", r->median >= 300);
    }
    if (const auto r = ratio(name, "standard/bare")) {
        goal(text("default speed %s standard", program),
             text("%.1f M/s = %.2f x bare %.1f M/s", *standard / kMega, r->median, *bare / kMega) +
                 r->spread(),
             ">= 0.40 x bare", r->median >= 0.40);
    }
}

// The run loop against a plain switch interpreter of the same instructions:
// its threaded dispatch from predecoded memory alone at least 1.5 x, and
// with its counting loops fused at least 4 x on the ISZ/JMP loop. Switch
// dispatch and the loop without predecoding are shown beside them.
void Summary::against_switch(const char* program, int32_t speed) {
    const std::string name = bench_name("paired_speed", program);
    const auto yardstick = figure(name, "switch_instr/s");
    if (!yardstick) return;
    const std::string at = text("%s %s", program, speed_name(speed).c_str());
    const auto of_switch = [&](const char* way, double& median) -> std::optional<std::string> {
        const std::string prefix = std::string(way) + "_" + speed_name(speed);
        const auto r = ratio(name, prefix + "/switch");
        const auto rate = figure(name, (prefix + "_instr/s").c_str());
        if (!r || !rate) return std::nullopt;
        median = r->median;
        return text("%.1f M/s = %.2f x switch %.1f M/s", *rate / kMega, r->median,
                    *yardstick / kMega) +
               r->spread();
    };
    double median = 0;
    if (const auto threaded = of_switch("threaded", median))
        goal("threaded " + at, *threaded, ">= 1.5 x switch", median >= 1.5);
    if (std::string(program) == "isz_jmp") {
        if (const auto fused = of_switch("fused", median))
            goal("fused " + at, *fused, ">= 4 x switch", median >= 4);
    }
    if (const auto switched = of_switch("switched", median)) note("switched " + at, *switched);
    if (const auto plain = of_switch("plain", median)) note("plain " + at, *plain);
}

// The run loop against the switch interpreter in alternating rounds on one
// core (the upper bank's mix, a loop rewriting its own instruction): the
// median of the pairs' ratios at least 1.5 x, shown with their spread.
void Summary::in_turns_with_switch(const char* program, const char* what, int32_t speed) {
    const std::string name = bench_name("in_turns_with_switch", program, speed);
    const auto ratio = figure(name, "x_switch");
    const auto fast = figure(name, "instr/s");
    const auto yardstick = figure(name, "switch_instr/s");
    const auto low = figure(name, "x_switch_min");
    const auto high = figure(name, "x_switch_max");
    const auto pairs = figure(name, "pairs");
    if (!ratio || !fast || !yardstick || !low || !high || !pairs) return;
    goal(text("%s %s", what, speed_name(speed).c_str()),
         text("%.1f M/s = %.2f x switch %.1f M/s (%.0f pairs %.2f-%.2f)", *fast / kMega, *ratio,
              *yardstick / kMega, *pairs, *low, *high),
         ">= 1.5 x switch", *ratio >= 1.5);
}

// The run loop with the debugger's history on: at least 100 million
// instructions a second.
void Summary::recorded_speed(const char* group, const char* what) {
    const auto recorded = figure(bench_name(group, "isz_jmp", kSuperfast), "instr/s");
    if (!recorded) return;
    // Recorded, each instruction runs on its own: the share is of the
    // unrecorded run that also runs each instruction (no counting loop
    // taken at once).
    const auto fast = figure(bench_name("paired_speed", "isz_jmp"), "threaded_superfast_instr/s");
    goal(what,
         fast ? text("%.1f M/s = %.2f x unrecorded %.1f M/s", *recorded / kMega, *recorded / *fast,
                     *fast / kMega)
              : text("%.1f M/s", *recorded / kMega),
         ">= 100 M/s", *recorded >= 100 * kMega);
}

// The run loop with the Debugger window open: at least 0.90 x its speed
// with the window closed.
void Summary::debugger_window(int32_t speed) {
    const std::string name = bench_name("debugger_window", "isz_jmp", speed);
    const auto open = figure(name, "open_instr/s");
    const auto closed = figure(name, "closed_instr/s");
    const auto r = ratio(name, "open/closed");
    if (!open || !closed || !r) return;
    goal(text("debugger window %s", speed_name(speed).c_str()),
         text("%.1f M/s open = %.3f x closed %.1f M/s", *open / kMega, r->median, *closed / kMega) +
             r->spread(),
         ">= 0.90 x closed", r->median >= 0.90);
}

// Time travel: a run with the history on and a breakpoint never reached at
// least 0.95 x the run with no debugger, a watched word never written 0.9 x,
// on the ISZ/JMP loop and the mix, each in turns in one benchmark; a step
// back by 1 and by a million within 50 ms, a reverse continue a thousand
// million instructions back within 2 s; typed input with the history on at
// most 2 x the time without; and the history of a minute at "3 Standard"
// reaching back at least ten minutes within its budget.
void Summary::time_travel() {
    for (const char* program : {"isz_jmp", "mix"}) {
        const std::string name = bench_name("history_cost", program, kSuperfast);
        const auto bare = figure(name, "bare_instr/s");
        if (!bare) continue;
        if (const auto history = ratio(name, "history/bare"))
            note(text("history %s", program),
                 text("%.3f x no debugger", history->median) + history->spread());
        if (const auto b = ratio(name, "breakpoint/bare"))
            goal(text("history, breakpoint, %s", program),
                 text("%.3f x no debugger %.1f M/s", b->median, *bare / kMega) + b->spread(),
                 ">= 0.95 x", b->median >= 0.95);
        if (const auto w = ratio(name, "watch/bare"))
            goal(text("history, watchpoint, %s", program),
                 text("%.3f x no debugger %.1f M/s", w->median, *bare / kMega) + w->spread(),
                 ">= 0.90 x", w->median >= 0.90);
    }
    const std::string travel = bench_name("time_travel", "mix", kSuperfast);
    if (const auto ms = figure(travel, "back_1_ms"))
        goal("step back 1", text("%.2f ms", *ms), "<= 50 ms", *ms <= 50);
    if (const auto ms = figure(travel, "back_1e6_ms"))
        goal("step back 1,000,000", text("%.2f ms", *ms), "<= 50 ms", *ms <= 50);
    if (const auto ms = figure(travel, "reverse_1e9_ms"))
        goal("reverse continue 10^9 back", text("%.0f ms", *ms), "<= 2000 ms", *ms <= 2000);
    const std::string typed = bench_name("typed_input", "key_wait", kSuperfast);
    if (const auto r = ratio(typed, "on/off"))
        goal("typed input, 1.28 M characters",
             text("%.2f x without the history", r->median) + r->spread(), "<= 2 x", r->median <= 2);
    const std::string memory = bench_name("history_memory", "mix", kStandard);
    if (const auto minutes = figure(memory, "reach_minutes"))
        goal("history reach, 3 Standard",
             text("%.0f minutes in 256 MB (%.1f MB a minute)", *minutes,
                  figure(memory, "history_MB").value_or(0)),
             ">= 10 minutes", *minutes >= 10);
}

void Summary::latency(const std::string& what, const std::string& benchmark, double limit_ms,
                      const char* prefix, const char* lost_word) {
    const std::string p(prefix);
    const auto median = figure(benchmark, (p + "median_us").c_str());
    const auto p99 = figure(benchmark, (p + "p99_us").c_str());
    const auto max = figure(benchmark, (p + "max_us").c_str());
    const auto lost = figure(benchmark, (p + "lost").c_str());
    if (!median || !p99 || !max || !lost) return;
    const auto events = figure(benchmark, "events");
    const bool none = events && *events == 0;  // nothing was measured
    const double limit_us = limit_ms * 1e3;
    goal(what,
         text("median %.3f, p99 %.3f, max %.3f ms = %.2f x limit%s", *median / 1e3, *p99 / 1e3,
              *max / 1e3, *max / limit_us,
              *lost > 0 ? text(", %.0f %s", *lost, lost_word).c_str() : (none ? ", none" : "")),
         text("max <= %g ms", limit_ms), *max <= limit_us && *lost == 0 && !none);
}

void Summary::events(const char* kind, const char* group, int32_t speed) {
    latency(text("event %s %s", kind, speed_name(speed).c_str()),
            bench_name(group, "isz_jmp", speed), 1);
}

// From an RN/STP click during a run until the run has stopped and its lamp
// is dark on the screen: at most 2 ms.
void Summary::run_lamp_dark(int32_t speed) {
    latency(text("RN/STP to dark lamp %s", speed_name(speed).c_str()),
            bench_name("event_rn_stp", "isz_jmp", speed), 2, "dark_", "never dark");
}

void Summary::key_wait(int32_t speed) {
    if (const auto cpu = figure(bench_name("key_wait_cpu", "read_jmp", speed), "cpu_pct")) {
        goal(text("key wait cpu %s", speed_name(speed).c_str()),
             text("%.2f %% of a core = %.2f x limit", *cpu, *cpu / 5), "< 5 % of a core", *cpu < 5);
    }
    latency(text("key wait delivery %s", speed_name(speed).c_str()),
            bench_name("key_wait_latency", "read_halt", speed), 1);
}

void Summary::print_delay(int32_t speed) {
    const std::string name = bench_name("print_delay", "teletype", speed);
    const auto delay = figure(name, "delay_ms");
    const auto expected = figure(name, "expected_ms");
    const auto pumps = figure(name, "pumps/char");
    const auto ms = figure(name, "ms/char");
    const auto cpu = figure(name, "cpu_pct");
    if (!delay || !expected || !pumps || !ms || !cpu) return;
    const double ratio = *delay / *expected;
    goal(text("print delay %s", speed_name(speed).c_str()),
         text("%.3f ms = %.3f x 50 x delay, %.0f pumps (printed: %.2f ms/char, cpu %.1f %%)",
              *delay, ratio, *pumps, *ms, *cpu),
         "1.00-1.05 x, 50 pumps", ratio >= 1.0 && ratio <= 1.05 && *pumps == 50);
}

void Summary::print_program(int32_t speed) {
    const std::string name = bench_name("print_program", "print_lines", speed);
    const auto ms = figure(name, "ms/char");
    const auto cpu = figure(name, "cpu_pct");
    if (!ms || !cpu) return;
    goal(text("printing program %s", speed_name(speed).c_str()),
         text("%.2f %% of a core = %.2f x limit (%.3f ms/char)", *cpu, *cpu / 10, *ms),
         "<= 10 % of a core", *cpu <= 10);
}

// Printing at "6 Superfast": at least 5 x as many characters a second as
// the plain way (every pump of the printer delay a look, every text drawn
// whole), and a key typed meanwhile handled within a millisecond.
void Summary::print_superfast() {
    const std::string name = bench_name("print_superfast", "print_codes", kSuperfast);
    const auto sparing = figure(name, "chars/s");
    const auto plain = figure(name, "plain_chars/s");
    const auto r = ratio(name, "chars/plain");
    if (sparing && plain && r) {
        goal("printing superfast",
             text("%.0f chars/s = %.1f x plain %.0f chars/s", *sparing, r->median, *plain) +
                 r->spread(),
             ">= 5 x plain", r->median >= 5);
    }
    latency("event key printing superfast", bench_name("event_key", "print_lines", kSuperfast), 1);
}

// h112-run typing for the echo program and writing what it prints, at
// least as fast as a plain interpreter that writes every character.
void Summary::print_and_read() {
    const std::string name = bench_name("print_and_read", "echo");
    const auto tool = figure(name, "chars/s");
    const auto plain = figure(name, "plain_chars/s");
    const auto r = ratio(name, "chars/plain");
    if (!tool || !plain || !r) return;
    goal("print and read, h112-run",
         text("%.0f chars/s = %.2f x plain %.0f chars/s", *tool, r->median, *plain) + r->spread(),
         ">= 1.0 x plain", r->median >= 1.0);
}

// Not goals: where the outliers of the event latencies come from.
void Summary::spread(const char* benchmark, const char* what) {
    const auto median = figure(benchmark, "median_us");
    const auto p99 = figure(benchmark, "p99_us");
    const auto max = figure(benchmark, "max_us");
    if (!median || !p99 || !max) return;
    out_ << text(
        "%-30s %-76s %-22s %s\n", what,
        text("median %.3f, p99 %.3f, max %.3f ms", *median / 1e3, *p99 / 1e3, *max / 1e3).c_str(),
        "(no goal)", "");
}

void Summary::totals() {
    out_ << text("goals met: %d of %d\n", met_, goals_);
}

}  // namespace

void print_summary(const Recorder& figures, const std::string& backend, std::ostream& out) {
    out << "\nGoals, " << backend
        << " (ratios from this run: the median of the pairs of rounds, [their least-greatest]):\n";
    Summary s(figures, out);
    for (const char* program : {"isz_jmp", "mix"}) s.run_speed(program);
    for (const char* program : {"isz_jmp", "mix"}) {
        for (int32_t speed : {kSuperfast, kStandard}) s.against_switch(program, speed);
    }
    for (int32_t speed : {kSuperfast, kStandard}) {
        s.in_turns_with_switch("mix_upper", "upper bank mix", speed);
        s.in_turns_with_switch("rewrite", "rewriting loop", speed);
    }
    s.recorded_speed("run_loop_history", "history isz_jmp superfast");
    s.recorded_speed("run_loop_history_breakpoint", "history, breakpoint, superfast");
    for (int32_t speed : {kSuperfast, kStandard}) s.debugger_window(speed);
    s.time_travel();
    for (int32_t speed : {kSuperfast, kStandard}) {
        s.events("key", "event_key", speed);
        s.events("RN/STP", "event_rn_stp", speed);
        s.run_lamp_dark(speed);
    }
    for (int32_t speed : {kSlowest, kStandard, kSuperfast}) s.key_wait(speed);
    for (int32_t speed : {2, kStandard, 4, 5}) s.print_delay(speed);
    for (int32_t speed : {kStandard, 4, 5}) s.print_program(speed);
    s.print_superfast();
    s.print_and_read();
    s.spread("pump_look/lamps", "one pump look, lamps redrawn");
    s.spread("host_wake/ppoll", "host wake-up, 1 ms sleeps");
    s.totals();
}

}  // namespace h112::bench
