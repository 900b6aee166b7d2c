#include "handler/addressbook/csv_parser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/text.h"

namespace domivo::handler::addressbook {
namespace {

constexpr const char* kInfoPrefix = "info :    class   CsvParser ; Method    ";

// Every doubled quote replaced by a single one, scanning left to right.
std::string undoubleQuotes(std::string_view s, char quote) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    // Skips the second quote of a pair, so a""b becomes a"b and four quotes become two. A single
    // quote stays.
    if (s[i] == quote && i + 1 < s.size() && s[i + 1] == quote) ++i;
  }
  return out;
}

}  // namespace

CsvParser::CsvParser(bool /*verbose*/) {}

CsvParser::~CsvParser() {
  if (file_ != nullptr) std::fclose(file_);
}

void CsvParser::info(std::string_view text) { log_App.write(std::string(kInfoPrefix) + std::string(text)); }

void CsvParser::open(const std::string& filename, char separator, const char* method) {
  info(std::string(method) + "   opening the file for reading");
  if (file_ != nullptr) close();
  columnSeparator_ = separator;
  quotingDelimiter_ = '"';
  // Opened without blocking and checked before reading: opening a pipe that has no writer would
  // otherwise wait forever, holding the caller's thread (and the store lock) with it.
  std::FILE* f = nullptr;
  const int fd = ::open(filename.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st {};
    // F_SETFL with O_RDONLY clears O_NONBLOCK, which was needed only for the opening, so reads
    // then behave normally.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fcntl(fd, F_SETFL, O_RDONLY) == 0) {
      f = ::fdopen(fd, "rb");
    }
    // After a successful fdopen the stream owns the descriptor and fclose releases it; it is
    // closed here only when no stream was made.
    if (f == nullptr) ::close(fd);
  }
  if (f == nullptr) throw SCSVError("Could not open file " + filename + " for reading.");
  // The stream and the counters are set only on success. After a failed open no file is open and
  // both counters are -1, even if another file was open before.
  file_ = f;
  currentLine_ = 0;
  currentRow_ = 0;
}

void CsvParser::opencsv(const std::string& filename) { open(filename, ',', "opencsv"); }
void CsvParser::openscsv(const std::string& filename) { open(filename, ';', "openscsv"); }
void CsvParser::opentsv(const std::string& filename) { open(filename, '\t', "opentsv"); }

char CsvParser::columnseparator() {
  info("columnseparator   answering the column separator");
  return columnSeparator_;
}

long CsvParser::currentLineNumber() {
  info("currentLineNumber   answering the line number");
  return currentLine_;
}

long CsvParser::currentRowNumber() {
  info("currentRowNumber   answering the row number");
  return currentRow_;
}

void CsvParser::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  currentLine_ = -1;
  currentRow_ = -1;
}

bool CsvParser::readLine(std::string& out) {
  // The unlocked read skips the stream's lock on every character, which is allowed because one
  // thread at a time uses the parser.
  int c = getc_unlocked(file_);
  if (c == EOF) return false;
  while (c != EOF) {
    if (c == '\n') {
      out += '\n';
      return true;
    }
    if (c == '\r') {
      // "\r\n" ends the line as "\n"; a carriage return followed by anything else is data.
      c = getc_unlocked(file_);
      // c now holds the character after the carriage return. If it is not a line feed, the loop
      // examines it without reading on, so "\r\r\n" keeps one carriage return as data and still
      // ends the line.
      if (c == '\n') {
        out += '\n';
        return true;
      }
      out += '\r';
      continue;
    }
    out += static_cast<char>(c);
    c = getc_unlocked(file_);
  }
  return true;  // the last line of a file without a final line end
}

bool CsvParser::skips(std::string_view text) const {
  return (hasComments_ && !text.empty() && text.front() == '#') || (ignoreEmptyLines_ && trim(text).empty());
}

void CsvParser::walkText(Walk& walk, std::string_view text, bool continues) const {
  const char sep = columnSeparator_;
  const char quote = quotingDelimiter_;
  Row& cells = walk.cells;
  size_t start = 0;
  bool first = true;
  while (true) {
    size_t end = text.find(sep, start);
    std::string_view piece =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (first && continues) {
      // The walk ended inside a quoted cell whose last piece now grows by this one. That piece did
      // not end (before its trailing white space) with a quote, so it closes the cell exactly when
      // this part does; the cell then is what it held, this part, less the closing quote, undoubled,
      // as the walk over the whole piece would make it.
      std::string& last = cells.back();
      std::string_view right = trimRight(piece);
      if (!right.empty() && right.back() == quote) {
        walk.state = kNormal;
        last.append(right.substr(0, right.size() - 1));
        last = undoubleQuotes(last, quote);
      } else {
        last.append(piece);
      }
    } else if (walk.state == kNormal) {
      std::string_view left = trimLeft(piece);
      if (!left.empty() && left.front() == quote) {
        std::string_view right = trimRight(piece);
        if (right.back() == quote) {
          std::string_view inner = trim(piece);
          // A lone quote character is both the opening and the closing one: an empty cell.
          inner = inner.size() >= 2 ? inner.substr(1, inner.size() - 2) : std::string_view();
          cells.push_back(undoubleQuotes(inner, quote));
        } else {
          walk.state = kInString;
          cells.emplace_back(left.substr(1));
        }
      } else {
        cells.emplace_back(piece);
      }
    } else {
      std::string& last = cells.back();
      std::string_view right = trimRight(piece);
      last += sep;
      if (!right.empty() && right.back() == quote) {
        walk.state = kNormal;
        last.append(right.substr(0, right.size() - 1));
        last = undoubleQuotes(last, quote);
      } else {
        last.append(piece);
      }
    }
    first = false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

CsvParser::Row CsvParser::finish(Walk&& walk) const {
  Row cells = std::move(walk.cells);
  std::string& last = cells.back();
  if (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.pop_back();
  if (stripCellSpaces_) {
    for (std::string& cell : cells) cell = std::string(trim(cell));
  }
  return cells;
}

CsvParser::Row CsvParser::parse(std::string_view text, bool* moreNeeded, bool* skipped) {
  info("parse   splitting a text into cells");
  *skipped = skips(text);
  *moreNeeded = true;
  if (*skipped) return {};
  Walk walk;
  walkText(walk, text, false);
  *moreNeeded = walk.state == kInString;
  return finish(std::move(walk));
}

std::optional<CsvParser::Row> CsvParser::nextrow() {
  info("nextrow   reading the next row");
  if (file_ == nullptr) return std::nullopt;
  std::string line;
  if (!readLine(line)) return std::nullopt;
  ++currentLine_;
  info("parse   splitting a text into cells");
  // Skipped lines are dropped; the row begins at the first line the options keep.
  bool skipped = skips(line);
  while (skipped) {
    line.clear();
    if (!readLine(line)) break;
    ++currentLine_;
    skipped = skips(line);
  }
  ++currentRow_;
  if (skipped) return std::nullopt;
  Walk walk;
  walkText(walk, line, false);
  while (walk.state == kInString) {
    line.clear();
    if (!readLine(line)) break;  // the file ends inside the cell: the cells gathered so far
    ++currentLine_;
    walkText(walk, line, true);
  }
  return finish(std::move(walk));
}

std::vector<CsvParser::Row> CsvParser::getallrows() {
  info("getallrows   reading all remaining rows");
  std::vector<Row> rows;
  while (auto row = nextrow()) rows.push_back(std::move(*row));
  return rows;
}

}  // namespace domivo::handler::addressbook
