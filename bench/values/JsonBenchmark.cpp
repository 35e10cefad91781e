// Reads and writes the same JSON documents with this system's reader and
// writer and, where installed, with two widely used libraries, then prints the
// throughputs side by side with every ratio. Figures only; nothing asserts a
// time.
//
// Reading is measured from the two kinds of source, like with like:
//   - memory: the text already in memory. This reader reads a std::istream,
//     here one over a stream buffer that points at the text (no copy);
//     nlohmann-json parses the std::string; RapidJSON parses the
//     zero-terminated text with full-precision doubles (as the others read
//     them), with its default flags (faster, last-bit errors allowed), and in
//     situ with full precision (a fresh copy of the text per parse, timed).
//   - stream: a std::istringstream made from the text for each parse (a copy,
//     as any stream source costs), read by this reader and nlohmann-json
//     directly and by RapidJSON through its IStreamWrapper.
// Every parse builds the library's own tree and destroys it.
//
// Documents: a pretty-printed settings file, synthetic records in compact
// JSON (whose doubles have the compact writer's six digits), and numeric
// records whose doubles are written with all 17 significant digits.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/support/FigureReporter.h"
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

// About `bytes` of compact JSON: {"samples": [...]} of records holding an id,
// a position and a direction of three doubles each and a weight, every double
// written with 17 significant digits.
std::string FullPrecisionJson(std::size_t bytes) {
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> coordinate(-600.0, 600.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::string text = "{\"samples\":[";
  auto number = [&text](double d) {
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, d, std::chars_format::general, 17);
    text.append(digits, result.ptr);
  };
  for (int id = 0; text.size() < bytes; ++id) {
    if (id > 0) text += ',';
    text += "{\"id\":" + std::to_string(id) + ",\"position\":[";
    for (int i = 0; i < 3; ++i) {
      if (i > 0) text += ',';
      number(coordinate(rng));
    }
    text += "],\"direction\":[";
    for (int i = 0; i < 3; ++i) {
      if (i > 0) text += ',';
      number(unit(rng));
    }
    text += "],\"weight\":";
    number(unit(rng) * 1e-3);
    text += '}';
  }
  text += "]}";
  return text;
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
      {"17digit_1MB", FullPrecisionJson(1 << 20)},
  };
  return documents;
}

// A stream buffer over bytes already in memory: the reader reads them in
// place.
class MemoryBuffer : public std::streambuf {
 public:
  explicit MemoryBuffer(const std::string& text) {
    char* begin = const_cast<char*>(text.data());  // only ever read
    setg(begin, begin, begin + text.size());
  }
};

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

void ReadVornMemory(benchmark::State& state, const Document* d) {
  for (auto _ : state) {
    MemoryBuffer buffer(d->text);
    std::istream in(&buffer);
    Value v;
    ReadJson(in, v);
    benchmark::DoNotOptimize(v);
  }
  SetBytes(state, d->text.size());
}

void ReadVornStream(benchmark::State& state, const Document* d) {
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
void ReadNlohmannMemory(benchmark::State& state, const Document* d) {
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(d->text);
    benchmark::DoNotOptimize(j);
  }
  SetBytes(state, d->text.size());
}

void ReadNlohmannStream(benchmark::State& state, const Document* d) {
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
// From the zero-terminated text: RapidJSON's fastest way that leaves the
// text unchanged (its string stream, with SIMD scanning).
template <unsigned Flags>
void ReadRapidMemory(benchmark::State& state, const Document* d) {
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse<Flags>(d->text.c_str());
    benchmark::DoNotOptimize(doc);
  }
  SetBytes(state, d->text.size());
}

// In situ: the parse decodes strings into the text itself, so each parse
// gets a fresh copy of it (the copy is timed too); the tree's strings point
// into that copy.
void ReadRapidInsitu(benchmark::State& state, const Document* d) {
  std::vector<char> text(d->text.size() + 1);
  for (auto _ : state) {
    std::memcpy(text.data(), d->text.c_str(), text.size());
    rapidjson::Document doc;
    doc.ParseInsitu<rapidjson::kParseFullPrecisionFlag>(text.data());
    benchmark::DoNotOptimize(doc);
  }
  SetBytes(state, d->text.size());
}

void ReadRapidStream(benchmark::State& state, const Document* d) {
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

void RegisterAll() {
  for (const Document& d : Documents()) {
    const std::string n = d.name;
    auto reader = [&](const char* source, const char* library, auto function) {
      benchmark::RegisterBenchmark(("read_" + std::string(source) + "/" + n + "/" + library).c_str(), function, &d);
    };
    reader("memory", "vorn", ReadVornMemory);
    reader("stream", "vorn", ReadVornStream);
#ifdef VORN_BENCH_NLOHMANN
    reader("memory", "nlohmann", ReadNlohmannMemory);
    reader("stream", "nlohmann", ReadNlohmannStream);
#endif
#ifdef VORN_BENCH_RAPIDJSON
    reader("memory", "rapidjson_full", ReadRapidMemory<rapidjson::kParseFullPrecisionFlag>);
    reader("memory", "rapidjson_default", ReadRapidMemory<rapidjson::kParseDefaultFlags>);
    reader("memory", "rapidjson_insitu", ReadRapidInsitu);
    reader("stream", "rapidjson_full", ReadRapidStream);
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

// MB/s of one run, or 0 when it did not run.
double Rate(const Vorn::Bench::FigureReporter& reporter, const std::string& name) {
  const auto* figures = reporter.Find(name);
  return figures == nullptr ? 0.0 : figures->Counter("bytes_per_second") / 1e6;
}

void PrintRatio(double ours, double theirs) {
  if (ours > 0.0 && theirs > 0.0) {
    std::printf(" %8.2f", ours / theirs);
  } else {
    std::printf(" %8s", "-");
  }
}

void PrintSummary(const Vorn::Bench::FigureReporter& reporter) {
  std::printf("\nReading, MB/s (rj = RapidJSON: full precision, default flags, in situ):\n");
  std::printf("%-12s %-44s | %-26s\n", "", "from memory", "from a stream");
  std::printf("%-12s %8s %8s %8s %8s %8s | %8s %8s %8s\n", "document", "vorn", "nlohmann", "rj_full", "rj_dflt",
              "rj_situ", "vorn", "nlohmann", "rj_full");
  struct Rates {
    double memory[5];
    double stream[3];
  };
  std::vector<Rates> all;
  for (const Document& d : Documents()) {
    auto rate = [&](const char* source, const char* library) {
      return Rate(reporter, std::string("read_") + source + "/" + d.name + "/" + library);
    };
    Rates r = {{rate("memory", "vorn"), rate("memory", "nlohmann"), rate("memory", "rapidjson_full"),
                rate("memory", "rapidjson_default"), rate("memory", "rapidjson_insitu")},
               {rate("stream", "vorn"), rate("stream", "nlohmann"), rate("stream", "rapidjson_full")}};
    all.push_back(r);
    std::printf("%-12s %8.1f %8.1f %8.1f %8.1f %8.1f | %8.1f %8.1f %8.1f\n", d.name, r.memory[0], r.memory[1],
                r.memory[2], r.memory[3], r.memory[4], r.stream[0], r.stream[1], r.stream[2]);
  }
  std::printf("\nThis reader's speed over each other reader's, same source (above 1 is faster):\n");
  std::printf("%-12s %8s %8s %8s %8s | %8s %8s\n", "document", "nlohmann", "rj_full", "rj_dflt", "rj_situ",
              "nlohmann", "rj_full");
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Rates& r = all[i];
    std::printf("%-12s", Documents()[i].name);
    for (int k = 1; k < 5; ++k) PrintRatio(r.memory[0], r.memory[k]);
    std::printf(" |");
    for (int k = 1; k < 3; ++k) PrintRatio(r.stream[0], r.stream[k]);
    std::printf("\n");
  }
  std::printf("(goal: this reader at least as fast as nlohmann-json, and at least a third of RapidJSON's speed)\n");

  std::printf("\nWriting, MB/s:\n%-28s %10s %10s %8s %10s %8s\n", "", "vorn", "nlohmann", "ratio", "rapidjson",
              "ratio");
  for (const char* op : {"write_compact", "write_pretty"}) {
    for (const Document& d : Documents()) {
      const std::string base = std::string(op) + "/" + d.name + "/";
      const double ours = Rate(reporter, base + "vorn"), nl = Rate(reporter, base + "nlohmann");
      const double rj = Rate(reporter, base + "rapidjson");
      std::printf("%-28s %10.1f %10.1f", (std::string(op) + "/" + d.name).c_str(), ours, nl);
      PrintRatio(ours, nl);
      std::printf(" %10.1f", rj);
      PrintRatio(ours, rj);
      std::printf("\n");
    }
  }
  std::printf("(ratio = vorn / reference; document sizes:");
  for (const Document& d : Documents()) std::printf(" %s %zu bytes", d.name, d.text.size());
  std::printf(")\n");
}

}  // namespace

int main(int argc, char** argv) {
  CheckReadersAgree();
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Vorn::Bench::FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintSummary(reporter);
  return 0;
}
