// Child process of the store tests.
//
//   store_test_helper commit-loop STORE_FILE
//       Commits forever. Commit i sets "n" of the two counters under root keys "a" and "b" to i,
//       appends a new Counter with "n" = i to the list under "items", inserts the text "m<i>" in the
//       middle (at index size/2) of the list under "names" and files the new Counter under "m<i>" in
//       the map under "index", all in one commit; "names" and "index" start with kSeedNames entries,
//       so they are stored in chunks. After commit i returns it writes the line "i" to standard
//       output. The parent kills it at a random moment.
//   store_test_helper open STORE_FILE
//       Tries to open the store: exit 0 when it opened, 3 when it was refused (the error on stderr).
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "base/errors.h"
#include "odb/store.h"
#include "testing/test_records.h"

namespace {

using namespace domivo;
using testsupport::Counter;

int commitLoop(const std::string& path) {
  MutexLock lock(odb::storeMutex());
  auto conn = odb::openStore(path);
  auto root = conn->root();
  if (!root->has_key("a")) {
    root->setItem("a", std::make_shared<Counter>());
    root->setItem("b", std::make_shared<Counter>());
    root->setItem("items", Value::newList());
    Value names = Value::newList();
    Value index = Value::newMap();
    for (int j = 0; j < testsupport::kSeedNames; ++j) {
      names.asList()->append(testsupport::seedName(j));
      index.asMap()->set(testsupport::seedName(j), j);
    }
    root->setItem("names", names);
    root->setItem("index", index);
    conn->commit();
  }
  auto a = root->getItem("a").as<Counter>();
  auto b = root->getItem("b").as<Counter>();
  ListPtr items = root->getItem("items").asList();
  ListPtr names = root->getItem("names").asList();
  MapPtr index = root->getItem("index").asMap();
  for (int64_t i = a->get("n").asInt() + 1;; ++i) {
    a->set("n", i);
    b->set("n", i);
    auto item = std::make_shared<Counter>();
    item->set("n", i);
    items->append(item);
    names->insert(static_cast<int64_t>(names->size() / 2), testsupport::numbered("m", i));
    index->set(testsupport::numbered("m", i), item);
    root->markChanged();
    conn->commit();
    std::string ack = std::to_string(i) + "\n";
    if (::write(STDOUT_FILENO, ack.data(), ack.size()) != static_cast<ssize_t>(ack.size())) return 2;
  }
}

int tryOpen(const std::string& path) {
  try {
    MutexLock lock(odb::storeMutex());
    auto conn = odb::openStore(path);
    return 0;
  } catch (const IOError& e) {
    std::cerr << describe(e) << "\n";
    return 3;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: store_test_helper commit-loop|open STORE_FILE\n";
    return 1;
  }
  testsupport::registerTestRecords();
  const std::string mode = argv[1];
  try {
    if (mode == "commit-loop") return commitLoop(argv[2]);
    if (mode == "open") return tryOpen(argv[2]);
  } catch (const std::exception& e) {
    std::cerr << describe(e) << "\n";
    return 1;
  }
  std::cerr << "unknown mode " << mode << "\n";
  return 1;
}
