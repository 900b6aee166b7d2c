// Feeds arbitrary bytes to the delimited-text reader under every separator and option set: it may
// answer any rows, but must never crash, read past its text or lose the line count, and its rows must
// be those of the row rule taken literally (each further line appended and the whole text parsed
// again until it no longer ends inside a quoted cell).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "handler/addressbook/csv_parser.h"

namespace {

using domivo::handler::addressbook::CsvParser;

// The physical lines as the reader takes them: "\n" and "\r\n" end a line (as "\n"), a lone "\r" is
// data, and the last line may have no end.
std::vector<std::string> physicalLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    line += bytes[i];
    if (bytes[i] == '\n') lines.push_back(std::move(line)), line.clear();
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::vector<CsvParser::Row> rowsByReparsing(CsvParser& parser, const std::vector<std::string>& lines) {
  std::vector<CsvParser::Row> rows;
  for (size_t i = 0; i < lines.size();) {
    std::string text = lines[i++];
    bool more = false;
    bool skipped = false;
    CsvParser::Row cells = parser.parse(text, &more, &skipped);
    if (skipped) text.clear();
    while (more && i < lines.size()) {
      text += lines[i++];
      cells = parser.parse(text, &more, &skipped);
      if (skipped) text.clear();
    }
    if (!skipped) rows.push_back(std::move(cells));
  }
  return rows;
}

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
  CsvParser parser;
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
  std::vector<CsvParser::Row> rows;
  while (auto row = parser.nextrow()) rows.push_back(std::move(*row));
  const std::vector<std::string> lines =
      physicalLines(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parser.currentLineNumber() != static_cast<long>(lines.size()) ||
      parser.currentRowNumber() < static_cast<long>(rows.size())) {
    std::abort();
  }
  if (rows != rowsByReparsing(parser, lines)) std::abort();
  parser.close();
  std::remove(path.c_str());
  return 0;
}
