// The console table of Google Benchmark, which also keeps every figure
// (each user counter of each run) for the summary of goals that follows it.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace h112::bench {

class Recorder final : public benchmark::ConsoleReporter {
  public:
    // In colour on a terminal only, so that a table written to a file reads
    // plainly.
    Recorder();

    void ReportRuns(const std::vector<Run>& runs) override;

    // The median over the repetitions of the benchmark's counter (or the
    // median that Google Benchmark reports when it shows aggregates only);
    // nothing when the benchmark did not run (a filter left it out) or failed.
    std::optional<double> figure(const std::string& benchmark, const std::string& counter) const;

  private:
    // benchmark name -> counter -> one value per repetition
    std::map<std::string, std::map<std::string, std::vector<double>>> figures_;
};

}  // namespace h112::bench
