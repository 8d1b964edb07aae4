// The summary printed after the benchmark table: for each goal its figure,
// the ratio against its baseline (or its limit) measured in the same run,
// and PASS or MISS.
#pragma once

#include <ostream>
#include <string>

#include "bench/recorder.h"

namespace h112::bench {

// `backend` names where the Qt benchmarks ran ("qt offscreen", "qt xcb").
void print_summary(const Recorder& figures, const std::string& backend, std::ostream& out);

}  // namespace h112::bench
