/*
 * Loads named rows of numbers from the reference data file in the source tree, for comparing
 * results with precomputed values; every record whose first field matches the name is returned.
 */
#ifndef TESTS_LOCATOR_UTILS_REFERENCEVALUES_H
#define TESTS_LOCATOR_UTILS_REFERENCEVALUES_H

#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

// Reads reference_values.txt (written by make_reference_values.py): one record
// per line, a name and then numbers. Comment lines start with '#'.
struct ReferenceRecord {
  std::string name;
  std::vector<double> numbers;
};

inline std::vector<ReferenceRecord> LoadReferenceValues(const std::string& name) {
  std::vector<ReferenceRecord> records;
  std::ifstream in(std::string(VORN_SOURCE_DIR) + "/tests/locator/utils/reference_values.txt");
  std::string line;
  // A missing file yields an empty list, which the callers' size checks turn into failures.
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    // The classic locale keeps '.' as the decimal point whatever the global locale is.
    fields.imbue(std::locale::classic());
    ReferenceRecord record;
    fields >> record.name;
    if (record.name != name) continue;
    double value;
    while (fields >> value) record.numbers.push_back(value);
    records.push_back(std::move(record));
  }
  return records;
}

#endif  // TESTS_LOCATOR_UTILS_REFERENCEVALUES_H
