// Feeds arbitrary bytes to the delimited-text reader under every separator and option set: it may
// answer any rows, but must never crash, read past its text or lose the line count.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "handler/addressbook/csv_parser.h"

namespace {

std::string scratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr ? tmp : "/tmp";
}

std::string scratchFile() {
  static const std::string path = scratchDir() + "/csv_fuzz_" + std::to_string(::getpid()) + ".csv";
  return path;
}

// The reader logs every row. Reopening the application log now and then empties it (it is emptied
// at opening once past 64 KiB), so a long fuzzing run does not fill the disk.
std::string logName() { return "csv_fuzz_" + std::to_string(::getpid()) + ".log"; }

// Unlinking the open file is enough: the log stays open until the process ends.
void removeLog() { std::remove((scratchDir() + "/" + logName()).c_str()); }

void recycleLog() {
  static long runs = 0;
  if (runs == 0) std::atexit(removeLog);
  if (runs++ % 1000 != 0) return;
  domivo::applog::Log::closeForTesting();
  std::fclose(std::fopen((scratchDir() + "/" + logName()).c_str(), "a"));
  domivo::applog::Log(scratchDir(), logName());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  recycleLog();
  const std::string path = scratchFile();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  // The first byte, when present, picks the separator and the options.
  const unsigned mode = size > 0 ? data[0] : 0;
  domivo::handler::addressbook::CsvParser parser;
  switch (mode % 3) {
    case 0:
      parser.opencsv(path);
      break;
    case 1:
      parser.openscsv(path);
      break;
    default:
      parser.opentsv(path);
      break;
  }
  parser.hasComments((mode & 4) != 0);
  parser.ignoreEmptyLines((mode & 8) != 0);
  parser.stripCellSpaces((mode & 16) != 0);
  long rows = 0;
  while (parser.nextrow()) ++rows;
  if (parser.currentLineNumber() < 0 || parser.currentRowNumber() < rows) std::abort();
  parser.close();
  std::remove(path.c_str());
  return 0;
}
