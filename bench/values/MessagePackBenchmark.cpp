// Encodes the same 1 MB document as MessagePack with this system's writer
// and, where installed, with msgpack-c's packer and nlohmann-json; converts
// the same mixed-script text between UTF-8 and wide strings with this
// system's helpers and with glibc's iconv. Every pair of results is checked
// to agree before anything is timed. Figures only; nothing asserts a time.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/values/SyntheticDocument.h"
#include "values/MessagePack.h"
#include "values/Utf.h"

#ifdef VORN_BENCH_MSGPACKC
#include <msgpack.h>

#include "tests/values/msgpack/MsgpackDump.h"
#endif
#ifdef VORN_BENCH_NLOHMANN
#include <nlohmann/json.hpp>
#endif

namespace {

// Exits with status 1, so no benchmark runs once any pair of results disagrees.
void Fail(const char* what) {
  std::fprintf(stderr, "results differ: %s\n", what);
  std::exit(1);
}

// Records mixing integers of every width, doubles, texts, lists and nested
// objects, until the encoding reaches about 1 MB.
const Value& Document() {
  // Built once, on the first call (from CheckAgreement), so every benchmark encodes the same tree
  // and its construction is never timed.
  static const Value document = benchvalues::SyntheticDocument(1 << 20, benchvalues::Encoding::MessagePack);
  return document;
}

// Latin, Greek, Cyrillic, CJK and emoji with ASCII between, about 1 MB as
// UTF-8.
const std::wstring& MixedText() {
  // The fixed seed 7 picks the same sequence of pieces on every run; pieces are appended until the
  // text holds at least 400000 wide characters.
  static const std::wstring text = [] {
    const std::wstring pieces[] = {
        L"Bildschirm ausgerichtet, ",
        L"\u00e9cran d\u00e9fini; ",
        L"\u03bf\u03b8\u03cc\u03bd\u03b7 ",
        L"\u044d\u043a\u0440\u0430\u043d \u0433\u043e\u0442\u043e\u0432. ",
        L"\u5c4f\u5e55\u6821\u51c6\u5b8c\u6210\u3002",
        L"\U0001F590\U0001F4BB ",
        L"x=12.5 y=-3 "};
    std::wstring out;
    std::mt19937 rng(7);
    while (out.size() < 400000) out += pieces[rng() % 7];
    return out;
  }();
  return text;
}

// Converts with a single iconv call into a buffer of outCapacity bytes, then trims the bytes left
// unwritten (outLeft), so the caller must give a capacity that holds the whole result.
std::string IconvConvert(const char* to, const char* from, const char* in, std::size_t size,
                         std::size_t outCapacity) {
  iconv_t cd = iconv_open(to, from);
  std::string out(outCapacity, '\0');
  char* inPtr = const_cast<char*>(in);
  char* outPtr = &out[0];
  std::size_t inLeft = size, outLeft = out.size();
  iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

std::string IconvToUtf8(const std::wstring& wide) {
  // A code point takes at most 4 bytes of UTF-8 (an emoji such as U+1F590 takes exactly 4), so
  // four bytes per wide character always suffice.
  return IconvConvert("UTF-8", "WCHAR_T", reinterpret_cast<const char*>(wide.data()),
                      wide.size() * sizeof(wchar_t), wide.size() * 4);
}

std::wstring IconvToWide(const std::string& utf8) {
  // Each UTF-8 byte yields at most one wide character, e.g. the 12 ASCII bytes of "x=12.5 y=-3 "
  // give 12, so sizeof(wchar_t) bytes per input byte suffice.
  const std::string bytes =
      IconvConvert("WCHAR_T", "UTF-8", utf8.data(), utf8.size(), utf8.size() * sizeof(wchar_t));
  // The converted bytes are read back as wide characters, their count being the byte count divided
  // by sizeof(wchar_t).
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()),
                      bytes.size() / sizeof(wchar_t));
}

#ifdef VORN_BENCH_MSGPACKC
// Walks the tree recursively, packing each Value by its held type in the order tested; a value of
// none of these types packs nothing.
void PackC(msgpack_packer* pk, const Value& v) {
  if (ValueIsNull(v)) {
    msgpack_pack_nil(pk);
  } else if (auto* b = v.Get<bool>()) {
    *b ? msgpack_pack_true(pk) : msgpack_pack_false(pk);
  } else if (auto* n = v.Get<int32_t>()) {
    msgpack_pack_int32(pk, *n);
  } else if (auto* n = v.Get<uint32_t>()) {
    msgpack_pack_uint32(pk, *n);
  } else if (auto* n = v.Get<int64_t>()) {
    msgpack_pack_int64(pk, *n);
  } else if (auto* n = v.Get<uint64_t>()) {
    msgpack_pack_uint64(pk, *n);
  } else if (auto* d = v.Get<double>()) {
    msgpack_pack_double(pk, *d);
  } else if (auto* s = v.Get<std::string>()) {
    // A string is packed as a length header followed by its bytes; map keys are packed the same
    // way, each followed by its member.
    msgpack_pack_str(pk, s->size());
    msgpack_pack_str_body(pk, s->data(), s->size());
  } else if (auto* list = v.Get<ValueList>()) {
    msgpack_pack_array(pk, list->size());
    for (const Value& e : *list) PackC(pk, e);
  } else if (auto* object = v.Get<ValueMap>()) {
    msgpack_pack_map(pk, object->size());
    for (const auto& [key, member] : *object) {
      msgpack_pack_str(pk, key.size());
      msgpack_pack_str_body(pk, key.data(), key.size());
      PackC(pk, member);
    }
  }
}

std::string EncodeC(const Value& v) {
  msgpack_sbuffer buffer;
  msgpack_sbuffer_init(&buffer);
  msgpack_packer pk;
  // The packer appends through msgpack_sbuffer_write into the growing buffer.
  msgpack_packer_init(&pk, &buffer, msgpack_sbuffer_write);
  PackC(&pk, v);
  // Copied out because the buffer is destroyed on the next line.
  std::string out(buffer.data, buffer.size);
  msgpack_sbuffer_destroy(&buffer);
  return out;
}
#endif

void CheckAgreement() {
  const std::string ours = ValueToMessagePack(Document());
#ifdef VORN_BENCH_MSGPACKC
  // Compares what each encoding decodes to rather than the raw bytes.
  if (msgpack_dump::DecodeDump(ours) != msgpack_dump::DecodeDump(EncodeC(Document()))) {
    Fail("msgpack-c packs another value");
  }
#endif
#ifdef VORN_BENCH_NLOHMANN
  const auto bytes = reinterpret_cast<const uint8_t*>(ours.data());
  // nlohmann-json decodes this writer's bytes, and the result must equal the same document
  // converted directly.
  if (nlohmann::json::from_msgpack(bytes, bytes + ours.size()) != benchvalues::ToNlohmann(Document())) {
    Fail("nlohmann-json reads another value");
  }
#endif
  // Both directions are checked: this encoder against iconv, and both decoders must give back the
  // original text.
  const std::string utf8 = WideToUtf8(MixedText());
  if (utf8 != IconvToUtf8(MixedText())) Fail("iconv encodes other UTF-8");
  if (Utf8ToWide(utf8) != MixedText() || IconvToWide(utf8) != MixedText()) {
    Fail("a decoder gives another text");
  }
}

void EncodeVorn(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = ValueToMessagePack(Document());
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  // Every iteration encodes the same document, so the last output's size times the iteration count
  // is the total.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

#ifdef VORN_BENCH_MSGPACKC
void EncodeMsgpackC(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = EncodeC(Document());
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
#endif

#ifdef VORN_BENCH_NLOHMANN
void EncodeNlohmann(benchmark::State& state) {
  // The conversion to nlohmann-json's tree happens before the loop, so only to_msgpack is timed.
  const nlohmann::json j = benchvalues::ToNlohmann(Document());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> out = nlohmann::json::to_msgpack(j);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
#endif

// Throughputs are counted in UTF-8 bytes in both directions.
void WideToUtf8Vorn(benchmark::State& state) {
  // Measured once before the loop; the iconv benchmarks count the same UTF-8 size, so the rates
  // compare directly.
  const std::size_t bytes = WideToUtf8(MixedText()).size();
  for (auto _ : state) benchmark::DoNotOptimize(WideToUtf8(MixedText()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void WideToUtf8Iconv(benchmark::State& state) {
  const std::size_t bytes = WideToUtf8(MixedText()).size();
  for (auto _ : state) benchmark::DoNotOptimize(IconvToUtf8(MixedText()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void Utf8ToWideVorn(benchmark::State& state) {
  const std::string utf8 = WideToUtf8(MixedText());
  for (auto _ : state) benchmark::DoNotOptimize(Utf8ToWide(utf8));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

void Utf8ToWideIconv(benchmark::State& state) {
  const std::string utf8 = WideToUtf8(MixedText());
  for (auto _ : state) benchmark::DoNotOptimize(IconvToWide(utf8));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

}  // namespace

// The names put the competing implementations of one task under a shared prefix, side by side in
// the output.
BENCHMARK(EncodeVorn)->Name("msgpack_1MB/vorn");
#ifdef VORN_BENCH_MSGPACKC
BENCHMARK(EncodeMsgpackC)->Name("msgpack_1MB/msgpack-c");
#endif
#ifdef VORN_BENCH_NLOHMANN
BENCHMARK(EncodeNlohmann)->Name("msgpack_1MB/nlohmann");
#endif
BENCHMARK(WideToUtf8Vorn)->Name("wide_to_utf8/vorn");
BENCHMARK(WideToUtf8Iconv)->Name("wide_to_utf8/iconv");
BENCHMARK(Utf8ToWideVorn)->Name("utf8_to_wide/vorn");
BENCHMARK(Utf8ToWideIconv)->Name("utf8_to_wide/iconv");

int main(int argc, char** argv) {
  // Runs before the benchmark library parses its arguments, so the check happens even when a
  // filter selects nothing, and the first calls build the document and text outside any timed
  // loop.
  CheckAgreement();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
