#ifndef BENCH_VALUES_SYNTHETICDOCUMENT_H
#define BENCH_VALUES_SYNTHETICDOCUMENT_H

// The generated document that the JSON and MessagePack benchmarks read and
// write, and (where nlohmann-json is installed) its conversion to that
// library's tree, against which the results are checked.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "values/Json.h"
#include "values/MessagePack.h"
#include "values/Value.h"

#ifdef VORN_BENCH_NLOHMANN
#include <nlohmann/json.hpp>
#endif

namespace benchvalues {

// The encoding a synthetic document is shaped and sized for. JSON writes all
// integers alike but escapes texts, so its records carry texts that need
// escaping; MessagePack has one form per integer width, so its records carry
// an unsigned 32-bit count as well.
enum class Encoding { Json, MessagePack };

// {"records": [...]}: records mixing integers of every width, doubles, texts,
// lists and nested objects, added until the records, encoded compact in
// `encoding`, reach `bytes`. The same arguments give the same document.
inline Value SyntheticDocument(std::size_t bytes, Encoding encoding) {
  const bool json = encoding == Encoding::Json;
  std::mt19937_64 rng(12345);
  ValueList records;
  std::size_t size = 0;
  while (size < bytes) {
    ValueMap r;
    r["id"] = static_cast<int32_t>(rng() % 1000000);
    r["serial"] = static_cast<uint64_t>(rng() | 0x100000000ULL);
    r["offset"] = -static_cast<int64_t>(rng() >> 2);
    if (json) {
      r["name"] = "record \"" + std::to_string(rng() % 1000) + "\"\tpath/to\\item\n";
    } else {
      r["count"] = static_cast<uint32_t>(rng() % 300);
      r["name"] = "record " + std::to_string(rng() % 1000) + " of the tracking log";
    }
    ValueList samples;
    for (int i = 0; i < 8; ++i) samples.push_back(static_cast<double>(rng() % 100000) / 7.0 - 5000.0);
    r["samples"] = std::move(samples);
    r["flags"] = ValueMap{{"valid", (rng() & 1) != 0},
                          {"extra", Value()},
                          {"nested", ValueList{ValueList{1, 2}, ValueMap{{"k", "v"}}}}};
    // A JSON record is followed by a comma.
    size += json ? ValueToJson(Value(r), true, false).size() + 1 : ValueToMessagePack(Value(r)).size();
    records.push_back(Value(std::move(r)));
  }
  return Value(ValueMap{{"records", std::move(records)}});
}

#ifdef VORN_BENCH_NLOHMANN
// The same tree as nlohmann-json's value, each number kept in its own type.
inline nlohmann::json ToNlohmann(const Value& v) {
  if (ValueIsNull(v)) return nullptr;
  if (auto* b = v.Get<bool>()) return *b;
  if (auto* n = v.Get<int32_t>()) return *n;
  if (auto* n = v.Get<uint32_t>()) return *n;
  if (auto* n = v.Get<int64_t>()) return *n;
  if (auto* n = v.Get<uint64_t>()) return *n;
  if (auto* d = v.Get<double>()) return *d;
  if (auto* s = v.Get<std::string>()) return *s;
  if (auto* list = v.Get<ValueList>()) {
    nlohmann::json out = nlohmann::json::array();
    for (const Value& e : *list) out.push_back(ToNlohmann(e));
    return out;
  }
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, member] : *v.Get<ValueMap>()) out[key] = ToNlohmann(member);
  return out;
}
#endif

}  // namespace benchvalues

#endif  // BENCH_VALUES_SYNTHETICDOCUMENT_H
