#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/values/ValueDump.h"
#include "values/Json.h"

namespace {

namespace fs = std::filesystem;

const Value kSentinel(ValueMap{{"sentinel", 1}});

struct Outcome {
  bool read;
  std::string dump;
  std::string rest;
};

Outcome ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::istringstream in(bytes);
  Value v = kSentinel;
  ReadJson(in, v);
  Outcome out;
  out.dump = ValueDump(v);
  out.read = out.dump != ValueDump(kSentinel);
  in.clear();
  out.rest.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return out;
}

fs::path CaseFolder() { return fs::path(VORN_CONFORMANCE_DIR) / "json" / "parsing"; }

std::map<std::string, Outcome> ReadAll(char prefix) {
  std::map<std::string, Outcome> outcomes;
  for (const auto& entry : fs::directory_iterator(CaseFolder())) {
    const std::string name = entry.path().filename().string();
    if (name[0] == prefix && entry.path().extension() == ".json") {
      outcomes[name] = ReadFile(entry.path());
    }
  }
  return outcomes;
}

class JsonConformance : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cases are part of the repository: without them the test fails.
    ASSERT_TRUE(fs::is_directory(CaseFolder())) << "missing " << CaseFolder();
  }
};

bool OnlyWhiteSpace(const std::string& s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Every document a strict reader must accept reads to the value that Python's
// json module gives (fixture written by make_conformance_reference.py), with
// nothing but white space left over.
TEST_F(JsonConformance, AcceptedDocumentsMatchTheStrictReference) {
  std::ifstream fixture(fs::path(VORN_SOURCE_DIR) / "tests/values/json/conformance_reference.txt");
  ASSERT_TRUE(fixture) << "missing fixture";
  std::map<std::string, std::string> reference;
  for (std::string line; std::getline(fixture, line);) {
    const auto tab = line.find('\t');
    reference[line.substr(0, tab)] = line.substr(tab + 1);
  }
  const auto outcomes = ReadAll('y');
  ASSERT_EQ(outcomes.size(), reference.size());
  for (const auto& [name, outcome] : outcomes) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(outcome.read);
    EXPECT_TRUE(OnlyWhiteSpace(outcome.rest)) << "left: " << outcome.rest;
    EXPECT_EQ(outcome.dump, reference[name]);
  }
}

// Documents a strict reader rejects but this reader's own rules accept. Any
// change to this list is a change of the reader's behaviour.
TEST_F(JsonConformance, RejectedDocumentsThatTheLenientRulesAccept) {
  const std::set<std::string> accepted = {
      // The value is complete; what follows stays unread.
      "n_array_extra_close.json",
      "n_multidigit_number_then_00.json",
      "n_object_trailing_comment.json",
      "n_object_trailing_comment_open.json",
      "n_object_trailing_comment_slash_open.json",
      "n_object_with_trailing_garbage.json",
      "n_string_with_trailing_garbage.json",
      "n_structure_array_trailing_garbage.json",
      "n_structure_array_with_extra_array_close.json",
      "n_structure_close_unopened_array.json",
      "n_structure_double_array.json",
      "n_structure_number_with_trailing_garbage.json",
      "n_structure_object_followed_by_closing_object.json",
      "n_structure_object_with_trailing_garbage.json",
      // Commas are optional, may repeat and may trail.
      "n_array_double_extra_comma.json",
      "n_array_inner_array_no_comma.json",
      "n_array_number_and_comma.json",
      "n_object_several_trailing_commas.json",
      "n_object_trailing_comma.json",
      "n_object_two_commas_in_a_row.json",
      // A leading 0 ends the number: [012] reads as [0, 12].
      "n_number_-01.json",
      "n_number_neg_int_starting_with_zero.json",
      "n_number_with_leading_zero.json",
      // Raw control bytes are taken into texts unchanged.
      "n_string_unescaped_ctrl_char.json",
      "n_string_unescaped_newline.json",
      "n_string_unescaped_tab.json",
  };
  std::set<std::string> read;
  for (const auto& [name, outcome] : ReadAll('n')) {
    if (outcome.read) read.insert(name);
  }
  EXPECT_EQ(read, accepted);
}

// Either answer is allowed for these; pin the reader's.
TEST_F(JsonConformance, ImplementationDefinedDocuments) {
  const std::set<std::string> rejected = {
      // A high surrogate escape needs its low half at once.
      "i_string_1st_surrogate_but_2nd_missing.json",
      "i_string_incomplete_surrogates_escape_valid.json",
      "i_string_invalid_lonely_surrogate.json",
      // A byte-order mark is not white space.
      "i_string_UTF-16LE_with_BOM.json",
      "i_structure_UTF-8_BOM_empty_object.json",
  };
  const auto outcomes = ReadAll('i');
  std::set<std::string> failed;
  for (const auto& [name, outcome] : outcomes) {
    if (!outcome.read) failed.insert(name);
  }
  EXPECT_EQ(failed, rejected);
  EXPECT_EQ(outcomes.size(), 22u);
  // Numbers beyond the double range keep the stream extraction's result.
  EXPECT_EQ(outcomes.at("i_number_real_pos_overflow.json").dump, "[dbl:7fefffffffffffff]");
  EXPECT_EQ(outcomes.at("i_number_real_neg_overflow.json").dump, "[dbl:ffefffffffffffff]");
  EXPECT_EQ(outcomes.at("i_number_real_underflow.json").dump, "[dbl:0000000000000000]");
  EXPECT_EQ(outcomes.at("i_number_too_big_neg_int.json").dump, "[int:-9223372036854775808]");
  EXPECT_EQ(outcomes.at("i_structure_500_nested_arrays.json").dump.size(), 1000u);
}

}  // namespace
