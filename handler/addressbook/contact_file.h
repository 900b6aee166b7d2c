// A contact file for import, and how its rows reach the import columns.
//
// Two kinds of file arrive. The address-book export of records/addressbook/import_columns.h has a fixed
// column layout and a first row that is skipped whatever it holds. A plain file written by hand or by another
// program has a header row that names its columns ("First Name,Last Name,E-mail,Phone,Mobile"). The first row
// decides which kind a file is, conservatively, because stored files and callers rely on the fixed
// layout:
//
//   1. The row is a header when at least two of its cells are known column names (compared with only
//      their ASCII letters and digits, without regard to case: "E-mail Address" is "emailaddress") and
//      one of them names the person (first, last or full name).
//   2. A header row of at least kImportColumns cells that has its first name in column kFirstName or
//      its last name in column kLastName is the fixed layout's own header: such a file imports as
//      every fixed-layout file does, by position.
//   3. Every other first row leaves the file in the fixed layout, exactly as before.
//
// The rows of a file read by its header are turned into rows of the fixed layout (kImportColumns
// cells, each stripped of surrounding blanks), so that both importers keep one way of making a
// contact and its key from a row. Columns the import has no field for are known (they count for
// rule 1) and dropped. A full-name column fills the first and last name when the file gives neither
// (split at its last blank). Rows whose cells are all blank are passed over: they hold no contact.
//
// Threads: a reader belongs to one thread at a time, like its CsvParser.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/addressbook/csv_parser.h"
#include "records/addressbook/import_columns.h"

namespace domivo::handler::addressbook {

using enum records::ImportColumn;

// Which file column feeds each import column, for a file read by its header.
class HeaderLayout {
 public:
  using Row = CsvParser::Row;

  // The layout the first row of a file announces; nothing when the file is in the fixed layout
  // (rules 2 and 3 above).
  static std::optional<HeaderLayout> ofFirstRow(const Row& first);

  // The file column feeding import column c, or nothing. c < kImportColumns.
  std::optional<size_t> columnOf(size_t importColumn) const;

  // The row in the fixed layout (kImportColumns cells), or nothing for a row whose cells are all blank.
  std::optional<Row> fixedRow(const Row& fileRow) const;

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<size_t> source_ = std::vector<size_t>(kImportColumns, kNone);  // import column -> file column
  size_t fullName_ = kNone;
};

// A header cell as compared: its ASCII letters and digits, lower-cased ("E-mail Address" ->
// "emailaddress"); a byte-order mark or any other byte above 0x7F is dropped.
std::string headerWord(std::string_view cell);

// Reads a comma-separated contact file for import: opens it (SCSVError when it cannot), reads the
// first row and decides its layout.
class ContactFileReader {
 public:
  using Row = CsvParser::Row;

  explicit ContactFileReader(const std::string& path);

  // Whether the file is read by its header row.
  bool byHeader() const { return header_.has_value(); }

  // The next row: in the fixed layout for a file read by its header (blank rows passed over), the row
  // as read otherwise; nothing at the end of the file.
  std::optional<Row> next();

 private:
  CsvParser parser_;
  std::optional<HeaderLayout> header_;
};

}  // namespace domivo::handler::addressbook
