// Reads and writes the same JSON documents with this system's reader and
// writer and, where installed, with two widely used libraries, then prints the
// throughputs side by side with their ratio. Figures only; nothing asserts a
// time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/values/SyntheticDocument.h"
#include "values/Json.h"

#ifdef VORN_BENCH_NLOHMANN
#include <nlohmann/json.hpp>
#endif
#ifdef VORN_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/istreamwrapper.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace {

// A settings file: a few sections of about 120 keys in all, pretty printed
// as the registry saves them.
std::string SettingsDocument() {
  ValueMap root;
  ValueMap configuration;
  configuration["camera_mode"] = "QVGA";
  for (int screen = 0; screen < 4; ++screen) {
    configuration["screen_calibration" + std::to_string(screen)] =
        ValueList{-200.0, 50.0, -200.5, 400.25, 0.0, 0.125, 0.0, 250.75, 1.5e-3};
  }
  const char* gestures[] = {"Swipe", "Circle", "ScreenTap", "KeyTap"};
  const char* properties[] = {"MinLength", "MinVelocity", "MinRadius", "MinArc",
                              "MinForwardVelocity", "HistorySeconds", "MinDistance"};
  for (const char* g : gestures) {
    for (const char* p : properties) {
      configuration[std::string("Gesture.") + g + "." + p] = 12.5 + static_cast<double>(p[3]);
    }
  }
  root["configuration"] = std::move(configuration);
  ValueMap application;
  for (int i = 0; i < 60; ++i) {
    const std::string key = "option_" + std::to_string(i);
    switch (i % 4) {
      case 0: application[key] = i * 37; break;
      case 1: application[key] = (i % 3) == 0; break;
      case 2: application[key] = "/usr/share/path/" + std::to_string(i) + ".dat"; break;
      default: application[key] = 0.001 * i; break;
    }
  }
  root["application"] = std::move(application);
  ValueMap devices;
  for (int i = 0; i < 20; ++i) {
    devices["device_" + std::to_string(i)] =
        ValueMap{{"serial", "LP" + std::to_string(10000 + i)}, {"enabled", true}};
  }
  root["devices"] = std::move(devices);
  return ValueToJson(Value(std::move(root)), false, true);
}

// The synthetic records as compact JSON text of about `bytes`.
std::string SyntheticJson(std::size_t bytes) {
  return ValueToJson(benchvalues::SyntheticDocument(bytes, benchvalues::Encoding::Json), true, false);
}

struct Document {
  const char* name;
  std::string text;
};

const std::vector<Document>& Documents() {
  static const std::vector<Document> documents = {
      {"settings", SettingsDocument()},
      {"1MB", SyntheticJson(1 << 20)},
      {"10MB", SyntheticJson(10 << 20)},
  };
  return documents;
}

Value ParseOurs(const std::string& text) {
  std::istringstream in(text);
  Value v = Value::Nothing();
  ReadJson(in, v);
  return v;
}

// Every reader must give the same tree before anything is timed (RapidJSON
// with full-precision doubles, as the others read them).
void CheckReadersAgree() {
  for (const Document& d : Documents()) {
    const Value ours = ParseOurs(d.text);
    if (!ValueIsObject(ours)) {
      std::fprintf(stderr, "%s: this reader failed\n", d.name);
      std::exit(1);
    }
#ifdef VORN_BENCH_NLOHMANN
    const nlohmann::json theirs = nlohmann::json::parse(d.text);
    if (benchvalues::ToNlohmann(ours) != theirs) {
      std::fprintf(stderr, "%s: nlohmann-json reads a different tree\n", d.name);
      std::exit(1);
    }
#endif
#ifdef VORN_BENCH_RAPIDJSON
    rapidjson::Document rapid;
    rapid.Parse<rapidjson::kParseFullPrecisionFlag>(d.text.c_str());
    if (rapid.HasParseError() || !rapid.IsObject() ||
        rapid.MemberCount() != ours.Get<ValueMap>()->size()) {
      std::fprintf(stderr, "%s: RapidJSON reads a different tree\n", d.name);
      std::exit(1);
    }
#ifdef VORN_BENCH_NLOHMANN
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    rapid.Accept(writer);
    if (nlohmann::json::parse(buffer.GetString()) != theirs) {
      std::fprintf(stderr, "%s: RapidJSON reads a different tree\n", d.name);
      std::exit(1);
    }
#endif
#endif
  }
}

void SetBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void ReadVorn(benchmark::State& state, const Document* d) {
  for (auto _ : state) {
    std::istringstream in(d->text);
    Value v;
    ReadJson(in, v);
    benchmark::DoNotOptimize(v);
  }
  SetBytes(state, d->text.size());
}

void WriteVorn(benchmark::State& state, const Document* d, bool pretty) {
  const Value v = ParseOurs(d->text);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = ValueToJson(v, !pretty, pretty);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  SetBytes(state, bytes);
}

#ifdef VORN_BENCH_NLOHMANN
void ReadNlohmann(benchmark::State& state, const Document* d) {
  for (auto _ : state) {
    std::istringstream in(d->text);
    nlohmann::json j = nlohmann::json::parse(in);
    benchmark::DoNotOptimize(j);
  }
  SetBytes(state, d->text.size());
}

void WriteNlohmann(benchmark::State& state, const Document* d, bool pretty) {
  const nlohmann::json j = nlohmann::json::parse(d->text);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = pretty ? j.dump(2) : j.dump();
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  SetBytes(state, bytes);
}
#endif

#ifdef VORN_BENCH_RAPIDJSON
void ReadRapid(benchmark::State& state, const Document* d) {
  for (auto _ : state) {
    std::istringstream in(d->text);
    rapidjson::IStreamWrapper wrapper(in);
    rapidjson::Document doc;
    doc.ParseStream<rapidjson::kParseFullPrecisionFlag>(wrapper);
    benchmark::DoNotOptimize(doc);
  }
  SetBytes(state, d->text.size());
}

void WriteRapid(benchmark::State& state, const Document* d, bool pretty) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseFullPrecisionFlag>(d->text.c_str());
  std::size_t bytes = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    if (pretty) {
      rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
      writer.SetIndent(' ', 2);
      doc.Accept(writer);
    } else {
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      doc.Accept(writer);
    }
    bytes = buffer.GetSize();
    benchmark::DoNotOptimize(buffer.GetString());
  }
  SetBytes(state, bytes);
}
#endif

// What every settings Set and every configuration comparison pays.
void CompareNineDoubles(benchmark::State& state) {
  const Value location(ValueList{-200.0, 50.0, -200.0, 400.0, 0.0, 0.0, 0.0, 250.0, 0.0});
  for (auto _ : state) {
    std::string text = ValueToJson(location, true, false);
    benchmark::DoNotOptimize(text);
  }
}

void TextToDouble(benchmark::State& state) {
  const Value text("  -1234.5678e-2 rest");
  for (auto _ : state) benchmark::DoNotOptimize(ValueToDouble(text));
}

// Keeps the throughput of every run to print the ratios at the end.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

void RegisterAll() {
  for (const Document& d : Documents()) {
    const std::string n = d.name;
    benchmark::RegisterBenchmark(("read/" + n + "/vorn").c_str(), ReadVorn, &d);
#ifdef VORN_BENCH_NLOHMANN
    benchmark::RegisterBenchmark(("read/" + n + "/nlohmann").c_str(), ReadNlohmann, &d);
#endif
#ifdef VORN_BENCH_RAPIDJSON
    benchmark::RegisterBenchmark(("read/" + n + "/rapidjson").c_str(), ReadRapid, &d);
#endif
    for (bool pretty : {false, true}) {
      const std::string form = pretty ? "pretty" : "compact";
      benchmark::RegisterBenchmark(("write_" + form + "/" + n + "/vorn").c_str(), WriteVorn, &d, pretty);
#ifdef VORN_BENCH_NLOHMANN
      benchmark::RegisterBenchmark(("write_" + form + "/" + n + "/nlohmann").c_str(), WriteNlohmann, &d,
                                   pretty);
#endif
#ifdef VORN_BENCH_RAPIDJSON
      benchmark::RegisterBenchmark(("write_" + form + "/" + n + "/rapidjson").c_str(), WriteRapid, &d,
                                   pretty);
#endif
    }
  }
  benchmark::RegisterBenchmark("compare/nine_doubles_compact", CompareNineDoubles);
  benchmark::RegisterBenchmark("convert/text_to_double", TextToDouble);
}

void PrintSummary(const std::map<std::string, double>& rates) {
  std::printf("\n%-28s %12s %12s %8s %12s %8s\n", "MB/s", "vorn", "nlohmann", "ratio", "rapidjson",
              "ratio");
  for (const char* op : {"read", "write_compact", "write_pretty"}) {
    for (const Document& d : Documents()) {
      const std::string base = std::string(op) + "/" + d.name + "/";
      auto rate = [&](const char* lib) {
        auto it = rates.find(base + lib);
        return it == rates.end() ? 0.0 : it->second / 1e6;
      };
      const double ours = rate("vorn"), nl = rate("nlohmann"), rj = rate("rapidjson");
      std::printf("%-28s %12.1f %12.1f %8.2f %12.1f %8.2f\n", (std::string(op) + "/" + d.name).c_str(), ours,
                  nl, nl > 0 ? ours / nl : 0.0, rj, rj > 0 ? ours / rj : 0.0);
    }
  }
  std::printf("(ratio = vorn / reference; above 1 is faster; document sizes:");
  for (const Document& d : Documents()) std::printf(" %s %zu bytes", d.name, d.text.size());
  std::printf(")\n");
}

}  // namespace

int main(int argc, char** argv) {
  CheckReadersAgree();
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintSummary(reporter.rates);
  return 0;
}
