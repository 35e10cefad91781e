// locator_fit_cli: fits screen locations to pointing samples.
//
//   locator_fit_cli [--time] [--repeat N] [--start-simplex-only] [FILE]
//
// Reads FILE (or standard input): one sample per line as eight numbers, tip x
// y z, direction x y z, target x y, separated by blanks. A blank line ends a
// sample set; lines starting with '#' are ignored. For each set it prints one
// line:
//
//   STATUS PASSES EVALUATIONS COST OX OY OZ UX UY UZ VX VY VZ [MICROSECONDS]
//
// STATUS is ok, no-samples, non-finite-cost, non-finite-location,
// degenerate-edges or undetermined. Numbers are written in their shortest
// form that reads back to the same double. With --time the median wall time
// of --repeat fits (default 1) ends the line. With --start-simplex-only the
// fit makes only its first minimiser run, the one from the fixed start
// simplex (PASSES and EVALUATIONS are then that run's alone). Exit status 0,
// or 2 on bad input or arguments.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "locator/fit/ScreenFit.h"

namespace {

const char* StatusName(ScreenFitStatus status) {
  switch (status) {
    case ScreenFitStatus::kOk: return "ok";
    case ScreenFitStatus::kNoSamples: return "no-samples";
    case ScreenFitStatus::kNonFiniteCost: return "non-finite-cost";
    case ScreenFitStatus::kNonFiniteLocation: return "non-finite-location";
    case ScreenFitStatus::kDegenerateEdges: return "degenerate-edges";
    case ScreenFitStatus::kUndetermined: return "undetermined";
  }
  return "unknown";
}

template <class Number>
std::string Format(Number value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Parses blank-separated doubles; false on anything else.
bool ParseNumbers(std::string_view line, std::vector<double>& out) {
  out.clear();
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i == line.size()) return true;
    const char* first = line.data() + i;
    // from_chars takes no leading '+'.
    if (*first == '+') ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, line.data() + line.size(), value);
    if (error != std::errc() || end == first) return false;
    out.push_back(value);
    i = static_cast<std::size_t>(end - line.data());
    if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') return false;
  }
}

void FitAndPrint(const std::vector<PointingSample>& samples, ScreenFitSearch search, bool time,
                 int repeat) {
  std::vector<double> micros;
  ScreenFit fit;
  for (int r = 0; r < repeat; ++r) {
    const auto start = std::chrono::steady_clock::now();
    fit = FitScreenLocation(samples, search);
    const auto end = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  std::string line = StatusName(fit.status);
  line += ' ' + Format(fit.passes) + ' ' + Format(fit.evaluations) + ' ' + Format(fit.cost);
  for (double x : fit.location) line += ' ' + Format(x);
  if (time) {
    std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
    line += ' ' + Format(micros[micros.size() / 2]);
  }
  std::cout << line << '\n';
}

int Usage() {
  std::cerr << "usage: locator_fit_cli [--time] [--repeat N] [--start-simplex-only] [FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool time = false;
  int repeat = 1;
  ScreenFitSearch search = ScreenFitSearch::kToTheMinimum;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--time") {
      time = true;
    } else if (arg == "--start-simplex-only") {
      search = ScreenFitSearch::kStartSimplexOnly;
    } else if (arg == "--repeat" && i + 1 < argc) {
      const std::string_view n = argv[++i];
      const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), repeat);
      if (error != std::errc() || end != n.data() + n.size() || repeat < 1 || repeat > 100000) return Usage();
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else if (path.empty()) {
      path = arg;
    } else {
      return Usage();
    }
  }

  std::ifstream file;
  if (!path.empty()) {
    file.open(path);
    if (!file) {
      std::cerr << "locator_fit_cli: cannot read " << path << '\n';
      return 2;
    }
  }
  std::istream& in = path.empty() ? std::cin : file;

  std::vector<PointingSample> samples;
  std::vector<double> numbers;
  std::string line;
  long lineNumber = 0;
  bool pending = false;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line[0] == '#') continue;
    if (line.find_first_not_of(" \t\r") == std::string::npos) {
      if (pending) FitAndPrint(samples, search, time, repeat);
      samples.clear();
      pending = false;
      continue;
    }
    if (!ParseNumbers(line, numbers) || numbers.size() != 8) {
      std::cerr << "locator_fit_cli: line " << lineNumber << ": expected eight numbers\n";
      return 2;
    }
    PointingSample s;
    s.tip = {numbers[0], numbers[1], numbers[2]};
    s.direction = {numbers[3], numbers[4], numbers[5]};
    s.targetX = numbers[6];
    s.targetY = numbers[7];
    samples.push_back(s);
    pending = true;
  }
  if (pending) FitAndPrint(samples, search, time, repeat);
  return 0;
}
