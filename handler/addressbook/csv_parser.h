// The delimited-text reader of the contact imports: comma-, semicolon- and tab-separated files, one
// logical row at a time.
//
// A row is one physical line, or several when a quoted cell holds line breaks: a text that ends
// inside a quoted cell continues with the next line, and the row is what parsing all its lines
// together gives. Quotes play no part in splitting: the text is split at every separator and the
// pieces of a quoted cell are joined again while walking them (states kNormal and kInString).
//
// A continuation line costs what it adds: the walk over a row's text is kept from line to line, and a
// new line only extends the piece the walk ended in (the row's text before it ends inside that piece,
// so no earlier piece changes). Only the cells of the current row are held in memory. The
// application log gets one "nextrow" and one "parse" line per row, however many lines it spans.
//
// Line ends are "\n" and "\r\n"; both arrive as "\n". A carriage return not followed by a line feed is
// data: it stays in its cell, so a file whose lines end in "\r\r\n" gives one row per line, each
// last cell ending in "\r".
//
// Ownership: the parser owns the open file; close() or destruction releases it.
// Threads: one parser belongs to one thread at a time.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "applog/app_log.h"
#include "base/errors.h"

namespace domivo::handler::addressbook {

// Raised when a file cannot be opened for reading.
class SCSVError : public Error {
 public:
  explicit SCSVError(const std::string& text) : Error("SCSVError", text) {}
};

class CsvParser {
 public:
  using Row = std::vector<std::string>;

  // The parser's two walking states.
  static constexpr int kNormal = 0;
  static constexpr int kInString = 1;

  // verbose is accepted and not used.
  explicit CsvParser(bool verbose = false);
  ~CsvParser();
  CsvParser(const CsvParser&) = delete;
  CsvParser& operator=(const CsvParser&) = delete;

  // Open a file with the separator ",", ";" or tab; the counters become 0. A file that cannot be
  // opened, or that is not a regular file (a device or pipe could block the reader forever), raises
  // SCSVError "Could not open file <name> for reading.". A file already open is closed first.
  void opencsv(const std::string& filename);
  void openscsv(const std::string& filename);
  void opentsv(const std::string& filename);

  char columnseparator();

  // Options for the rows read afterwards.
  void hasComments(bool v) { hasComments_ = v; }            // skip texts beginning with "#"
  void ignoreEmptyLines(bool v) { ignoreEmptyLines_ = v; }  // skip texts of white space only
  void stripCellSpaces(bool v) { stripCellSpaces_ = v; }    // strip white space around every cell

  // The next row, or nothing at the end of the file or without an open file. A row whose text was
  // skipped at the end of the file is answered as nothing too (and counted).
  std::optional<Row> nextrow();
  // Every remaining row.
  std::vector<Row> getallrows();

  // Physical lines read and rows answered since opening; -1 while no file is open.
  long currentLineNumber();
  long currentRowNumber();

  void close();

  // The cells of one text (exposed for tests): sets *moreNeeded when the text ends inside a quoted
  // cell and *skipped when the options skip the whole text. nextrow answers what this answers for the
  // text of all the lines of the row.
  Row parse(std::string_view text, bool* moreNeeded, bool* skipped);

 private:
  // The walk over the pieces of a row's text so far: the cells as the walk builds them (before the
  // line end and stripping rules of finish) and the state after the last piece.
  struct Walk {
    Row cells;
    int state = kNormal;
  };
  // Whether the options skip a row's first line.
  bool skips(std::string_view text) const;
  // Walks the pieces of text; when continues, its first piece extends the piece the walk ended in.
  void walkText(Walk& walk, std::string_view text, bool continues) const;
  // The answered cells: the last cell's line end removed, every cell stripped when asked.
  Row finish(Walk&& walk) const;

  void open(const std::string& filename, char separator, const char* method);
  // Appends the next physical line, with its line end, to out; false at the end of the file.
  bool readLine(std::string& out);
  void info(std::string_view text);

  char columnSeparator_ = ',';
  char quotingDelimiter_ = '"';  // always the double quote
  bool hasComments_ = false;
  bool ignoreEmptyLines_ = false;
  bool stripCellSpaces_ = false;
  long currentLine_ = -1;
  long currentRow_ = -1;
  std::FILE* file_ = nullptr;  // nullptr while no file is open
  applog::Log log_App;
};

}  // namespace domivo::handler::addressbook
