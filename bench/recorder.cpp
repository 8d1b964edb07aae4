/*
 * Passes each batch of runs to the console table, then files its counters under benchmark and
 * counter name; figure takes the median of what has been filed so far, so it is asked after the
 * runs.
 */
#include "bench/recorder.h"

#include <unistd.h>

#include "bench/measure.h"

namespace h112::bench {

Recorder::Recorder() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void Recorder::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        // With repetitions shown as aggregates only, the median of them
        // stands for the benchmark.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // Other aggregates, such as the mean or the deviation, would otherwise count as further
        // repetitions.
        if (run.run_type != Run::RT_Iteration && !median) continue;
        for (const auto& [name, counter] : run.counters)
            figures_[run.run_name.function_name][name].push_back(counter.value);
    }
}

std::optional<double> Recorder::figure(const std::string& benchmark,
                                       const std::string& counter) const {
    // A lookup with find leaves the map unchanged for an unknown name.
    const auto b = figures_.find(benchmark);
    if (b == figures_.end()) return std::nullopt;
    const auto c = b->second.find(counter);
    if (c == b->second.end() || c->second.empty()) return std::nullopt;
    return spread_of(c->second).median;
}

}  // namespace h112::bench
