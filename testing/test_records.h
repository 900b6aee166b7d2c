// Small record classes and helpers shared by the store tests, the store benchmark and the store test
// helper process.
#pragma once

#include <cstdint>
#include <string>

#include "base/record.h"

namespace domivo::testsupport {

// "n" (integer, 0) and "label" (text, "").
class Counter : public Record {
 public:
  static constexpr char kClassName[] = "TestCounter";
  Counter() : Record(kClassName) {
    define("n", 0);
    define("label", "");
  }
};

// An entry-like record: "title", "start", "members" (a list), "done" (a map), "next" (a record or
// nothing).
class Entry : public Record {
 public:
  static constexpr char kClassName[] = "TestEntry";
  Entry() : Record(kClassName) {
    define("title", "");
    define("start", "");
    define("members", Value::newList());
    define("done", Value::newMap());
    define("next", Value());
  }
};

// The crash test's large list and map start with this many entries, named seedName(0..).
inline constexpr int kSeedNames = 300;
std::string seedName(int j);
// prefix followed by the decimal number n.
std::string numbered(const char* prefix, int64_t n);

// Registers the classes above (idempotent).
void registerTestRecords();

// A new file path in a fresh directory of its own below the test temporary directory.
std::string freshStorePath(const std::string& name);

// The whole content of a file ("" when it does not exist).
std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);

}  // namespace domivo::testsupport
