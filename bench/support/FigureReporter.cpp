/*
 * Records, for each run name, the real and CPU time per iteration in nanoseconds and the final
 * counter values of a benchmark's single run or, with repetitions, of its median aggregate; every
 * batch is then passed on to the console reporter unchanged, and Find and Figures::Counter read
 * the kept figures back after the runs.
 */
#include "bench/support/FigureReporter.h"

namespace Vorn {
namespace Bench {
namespace {

// A time reported as 2.5 in kMicrosecond becomes 2.5 × 1e3 = 2500 ns; any unit not listed is taken
// as nanoseconds.
double NanosecondsPer(benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kSecond:
      return 1e9;
    case benchmark::kMillisecond:
      return 1e6;
    case benchmark::kMicrosecond:
      return 1e3;
    case benchmark::kNanosecond:
    default:
      return 1.0;
  }
}

}  // namespace

double FigureReporter::Figures::Counter(const std::string& name) const {
  const auto found = counters.find(name);
  return found == counters.end() ? 0.0 : found->second;
}

void FigureReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    // With repetitions the single repetitions are skipped, and only the median aggregate is kept.
    const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (!single && !median) continue;
    // The entry is created on first sight; a later run of the same name overwrites its figures.
    Figures& figures = figures_[run.run_name.str()];
    const double scale = NanosecondsPer(run.time_unit);
    figures.realNanoseconds = run.GetAdjustedRealTime() * scale;
    figures.cpuNanoseconds = run.GetAdjustedCPUTime() * scale;
    // Cleared so that no counter from an earlier run of the same name is left behind.
    figures.counters.clear();
    for (const auto& counter : run.counters) figures.counters[counter.first] = counter.second.value;
  }
  ConsoleReporter::ReportRuns(runs);
}

const FigureReporter::Figures* FigureReporter::Find(const std::string& name) const {
  const auto found = figures_.find(name);
  return found == figures_.end() ? nullptr : &found->second;
}

}  // namespace Bench
}  // namespace Vorn
