// The settings registry's per-call costs and the cost of saving and loading
// a settings file, on the build disk (the working folder) and on a memory
// file system. Figures only; nothing asserts a time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "values/ConfigRegistry.h"

namespace {

namespace fs = std::filesystem;

// All benchmarks share the registry returned by Instance(), so each one calls Reset first to start
// from the defaults rather than from what the previous benchmark left.
ConfigRegistry& Registry() { return ConfigRegistry::Instance(); }

void Reset() {
  // A failed reset ends the process with status 1, so no figures are taken from a registry in an
  // unknown state.
  if (!Registry().ResetDefaults()) {
    std::fprintf(stderr, "ResetDefaults failed\n");
    std::exit(1);
  }
}

void SetUnchangedScalar(benchmark::State& state) {
  Reset();
  // The same value is set on every iteration, so from the second iteration on, the stored value
  // already equals the one being set.
  for (auto _ : state) benchmark::DoNotOptimize(Registry().Set("image_width", 640, false));
}

void SetChangedScalarWithListener(benchmark::State& state) {
  Reset();
  int calls = 0;
  // The lambda captures calls by reference, so RemoveListener below must run before calls goes out
  // of scope; otherwise the registry would keep a listener that refers to a dead local.
  Registry().AddListener("count", [&calls](const std::string&, const Value&) { ++calls; });
  int32_t width = 320;
  for (auto _ : state) {
    // XOR with 1 flips the lowest bit: 320 becomes 321, then 320 again, so each Set alternates
    // between two values and always differs from the stored one.
    width ^= 1;  // every set is a change
    benchmark::DoNotOptimize(Registry().Set("image_width", width, false));
  }
  Registry().RemoveListener("count");
  // Keeps the counter observable so the listener's increments are not optimized away.
  benchmark::DoNotOptimize(calls);
}

void SetChangedNineDoubles(benchmark::State& state) {
  Reset();
  const Value locations[] = {
      Value(ValueList{-200.0, 50.0, -200.0, 400.0, 0.0, 0.0, 0.0, 250.0, 0.0}),
      Value(ValueList{-210.5, 48.25, -199.0, 401.0, 0.5, -0.001, 0.0, 251.125, 0.0625})};
  int i = 0;
  for (auto _ : state) {
    // i ^= 1 yields 1, 0, 1, ..., so the two nine-element lists alternate and each Set replaces a
    // different list.
    benchmark::DoNotOptimize(Registry().Set("screen_calibration1", locations[i ^= 1], false));
  }
}

void GetInt(benchmark::State& state) {
  Reset();
  int32_t out = 0;
  for (auto _ : state) {
    // GetInt fills out by reference; both the return value and out pass through DoNotOptimize, so
    // neither the call nor its result can be dropped.
    benchmark::DoNotOptimize(Registry().GetInt("interaction_box_height", out));
    benchmark::DoNotOptimize(out);
  }
}

// Every registered key made user-settable and persisted: a 116-key section.
void PersistEveryKey(const std::string& path) {
  Reset();
  // Each key's current value is registered again as a kConfigUser default and then set with the
  // true flag, so UserValues ends up holding every key.
  for (const auto& [key, entry] : Registry().Entries()) {
    Registry().RegisterDefault(key, entry.value, kConfigUser);
    Registry().Set(key, entry.value, true);
  }
  // Binds the section named configuration to path; SaveSection and LoadFile below use the same
  // section name.
  Registry().SetSectionFile(path, "configuration");
}

std::string FolderOn(const std::string& base) {
  std::string pattern = base + "/vorn-registry-bench-XXXXXX";
  // mkdtemp replaces the six trailing X's in place and creates the folder, so pattern becomes the
  // new folder's path; the buffer from data() is writable since C++17.
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot make a folder in %s\n", base.c_str());
    std::exit(1);
  }
  return pattern;
}

void SaveSection(benchmark::State& state, const std::string& base) {
  const std::string folder = FolderOn(base);
  PersistEveryKey(folder + "/settings.json");
  // Before timing, checks that all 116 keys are user values and that a first save succeeds; a
  // mismatch exits rather than timing a save of the wrong size.
  if (Registry().UserValues().size() != 116 || !Registry().SaveSection("configuration")) {
    std::fprintf(stderr, "the 116-key section was not saved\n");
    std::exit(1);
  }
  // Every iteration writes the same path, so the figure is for overwriting an existing file.
  for (auto _ : state) benchmark::DoNotOptimize(Registry().SaveSection("configuration"));
  // Deletes the temporary folder and its file once timing ends.
  fs::remove_all(folder);
}

void LoadFile(benchmark::State& state, const std::string& base) {
  const std::string folder = FolderOn(base);
  const std::string path = folder + "/settings.json";
  PersistEveryKey(path);
  // Writes the file once so every timed LoadFile reads the same 116-key file; neither this save
  // nor the loads below are checked.
  Registry().SaveSection("configuration");
  for (auto _ : state) Registry().LoadFile(path, "configuration");
  fs::remove_all(folder);
}

}  // namespace

BENCHMARK(SetUnchangedScalar)->Name("set/unchanged_scalar");
BENCHMARK(SetChangedScalarWithListener)->Name("set/changed_scalar_one_listener");
BENCHMARK(SetChangedNineDoubles)->Name("set/changed_nine_doubles");
BENCHMARK(GetInt)->Name("get_int");

int main(int argc, char** argv) {
  // The disk variants create their folders under the current working folder.
  const std::string disk = fs::current_path().string();
  // RegisterBenchmark passes disk to SaveSection after the State, which is how each variant gets
  // its base folder.
  benchmark::RegisterBenchmark("save_section_116_keys/disk", SaveSection, disk)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("load_file_116_keys/disk", LoadFile, disk)
      ->Unit(benchmark::kMillisecond);
  // On Linux, /dev/shm is a memory file system; where that folder is absent, only the disk
  // variants are registered.
  if (fs::is_directory("/dev/shm")) {
    benchmark::RegisterBenchmark("save_section_116_keys/tmpfs", SaveSection,
                                 std::string("/dev/shm"))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load_file_116_keys/tmpfs", LoadFile, std::string("/dev/shm"))
        ->Unit(benchmark::kMillisecond);
  }
  // Initialize runs after every registration, so command-line filters apply to the benchmarks
  // registered in main as well.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
