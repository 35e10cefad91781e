#ifndef BENCH_SUPPORT_FIGUREREPORTER_H
#define BENCH_SUPPORT_FIGUREREPORTER_H

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace Vorn {
namespace Bench {

// The console reporter, keeping besides the figures of every benchmark for a
// summary printed after the runs: the single run's, or with repetitions the
// median's. Benchmarks are known by their run name (the name shown, without
// an aggregate's suffix). Used on the thread that runs the benchmarks.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  struct Figures {
    double realNanoseconds = 0.0;  // per iteration
    double cpuNanoseconds = 0.0;   // per iteration
    std::map<std::string, double> counters;  // final values (rates per second)

    // The counter's value, or 0 when the benchmark did not set it.
    double Counter(const std::string& name) const;
  };

  void ReportRuns(const std::vector<Run>& runs) override;

  // The figures of `name`, or null when it did not run (filtered out, skipped
  // with an error).
  const Figures* Find(const std::string& name) const;

 private:
  std::map<std::string, Figures> figures_;
};

}  // namespace Bench
}  // namespace Vorn

#endif  // BENCH_SUPPORT_FIGUREREPORTER_H
