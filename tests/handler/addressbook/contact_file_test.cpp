// The first row of a contact file: which header rows are read by their names (and into which import
// columns), which leave the file in the fixed layout; then whole files through the reader.
#include "handler/addressbook/contact_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace domivo::handler::addressbook {
namespace {

using Row = std::vector<std::string>;

// A row of count cells with the given cells set.
Row wideRow(const std::map<size_t, std::string>& cells, size_t count) {
  // All cells start out empty. Each index must be below count, since the assignment does no range
  // check. The helper builds wide input headers as well as expected rows.
  Row out(count);
  for (const auto& [i, text] : cells) out[i] = text;
  return out;
}

TEST(ContactFileTest, HeaderWordsKeepOnlyLettersAndDigits) {
  // The byte order mark is written as a separate literal because "F" is a hexadecimal digit:
  // joined to the text, "\xBF" and the "F" of "First" would be read as one escape.
  const std::pair<const char*, const char*> cases[] = {{"E-mail Address", "emailaddress"},
                                                       {" First_Name ", "firstname"},
                                                       {"\xEF\xBB\xBF"
                                                        "First Name",
                                                        "firstname"},
                                                       {"ZIP/Postal code", "zippostalcode"},
                                                       {"E-mail 1 - Value", "email1value"},
                                                       {"", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(headerWord(in), out) << in;
}

// The expected map runs from import column to file column, so {kEmail, 3} means that the import's
// e-mail is taken from the fourth cell of the file.
struct HeaderCase {
  const char* what;
  Row first;
  // import column -> file column; nothing when the file stays in the fixed layout
  std::optional<std::map<size_t, size_t>> columns;
};

// A header is read by its names when at least two are known and one of them names a person: "Name"
// with "Email" will do, "E-mail, Phone, Company" will not. Even then a 33-cell row with "Last
// Name" in cell 2 stays in the fixed layout, while a 40-cell row with its names in cells 1 and 3
// does not. "Notes" feeds no column, so file column 10 is absent from the long case.
TEST(ContactFileTest, FirstRowsAndTheLayoutTheyAnnounce) {
  using M = std::map<size_t, size_t>;
  const HeaderCase cases[] = {
      {"plain header",
       {"First Name", "Last Name", "E-mail", "Phone", "Mobile"},
       M{{kFirstName, 0}, {kLastName, 1}, {kEmail, 2}, {kHomePhone, 3}, {kMobile, 4}}},
      {"case and punctuation do not matter",
       {"SURNAME", "given-name", "e_mail address", "Cell"},
       M{{kLastName, 0}, {kFirstName, 1}, {kEmail, 2}, {kMobile, 3}}},
      {"addresses, work and other fields",
       {"Given Name", "Surname", "Home Phone", "Mobile Phone", "Business Phone", "Company", "Address", "City",
        "State", "Zip", "Notes", "Birthday", "Web Page", "Business Fax", "Work E-mail", "Category"},
       M{{kFirstName, 0},
         {kLastName, 1},
         {kHomePhone, 2},
         {kMobile, 3},
         {kWorkPhone, 4},
         {kCompany, 5},
         {kHomeAdd1, 6},
         {kHomeCity, 7},
         {kHomeState, 8},
         {kHomeZip, 9},
         {kBirthDate, 11},
         {kUrl, 12},
         {kWorkFax, 13},
         {kWorkEmail, 14},
         {kType, 15}}},
      {"unknown columns are passed over",
       {"Nick", "First Name", "Shoe size", "Email"},
       M{{kFirstName, 1}, {kEmail, 3}}},
      {"the first of two columns for a field feeds it",
       {"First Name", "Phone", "Home Phone"},
       M{{kFirstName, 0}, {kHomePhone, 1}}},
      {"a full name and one more known column", {"Name", "Email"}, M{{kEmail, 1}}},
      {"a wide header with its names elsewhere",
       wideRow({{0, "Title"}, {1, "First Name"}, {2, "Middle Name"}, {3, "Last Name"}, {5, "E-mail Address"}},
               40),
       M{{kFirstName, 1}, {kLastName, 3}, {kEmail, 5}}},
      // The fixed layout: today's files and callers.
      {"no known names", {"a", "b", "c"}, std::nullopt},
      {"a data row", {"John", "", "Smith", "", "js@example.org"}, std::nullopt},
      {"one known name only", {"First Name", "Shoe size"}, std::nullopt},
      {"known names, none of them a person's", {"E-mail", "Phone", "Company"}, std::nullopt},
      {"the fixed layout's own header", wideRow({{0, "First"}, {2, "Last"}}, 34), std::nullopt},
      {"the fixed layout's own header, names in place",
       wideRow({{0, "First"}, {1, "Middle"}, {2, "Last"}, {4, "Email"}, {12, "Mobile"}, {21, "Company"}}, 33),
       std::nullopt},
      {"a wide header with only its last name in place", wideRow({{2, "Last Name"}, {7, "Email"}}, 33),
       std::nullopt},
      {"an empty line", {""}, std::nullopt},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<HeaderLayout> layout = HeaderLayout::ofFirstRow(c.first);
    // This must be an assertion that ends the test, because the lines below dereference both
    // optionals.
    ASSERT_EQ(layout.has_value(), c.columns.has_value());
    if (!layout) continue;
    std::map<size_t, size_t> got;
    // Going through every import column, not just the expected ones, makes a column mapped by
    // mistake fail the comparison too.
    for (size_t i = 0; i < kImportColumns; ++i) {
      if (auto source = layout->columnOf(i)) got[i] = *source;
    }
    EXPECT_EQ(got, *c.columns);
  }
}

// A full name is used only when both name cells are empty. It is split at its last word, so " Mary
// Ann  Jones " gives "Mary Ann" and "Jones". With "Roe" as last name, "Jo Bloggs" is ignored and
// the first name stays empty.
TEST(ContactFileTest, RowsOfAHeaderFileInTheFixedLayout) {
  // "Name" sits in file column 0, ahead of the separate names, so the first cell of each row below
  // is the full name.
  const auto layout = HeaderLayout::ofFirstRow({"Name", "First Name", "Last Name", "E-mail", "Phone"});
  ASSERT_TRUE(layout);
  struct Case {
    const char* what;
    Row in;
    std::optional<std::map<size_t, std::string>> cells;  // the non-empty cells; nothing: passed over
  };
  const Case cases[] = {
      {"cells stripped",
       {"", " Sue ", "Stone ", " s@x", "555"},
       std::map<size_t, std::string>{
           {kFirstName, "Sue"}, {kLastName, "Stone"}, {kEmail, "s@x"}, {kHomePhone, "555"}}},
      {"a short row", {"", "Al"}, std::map<size_t, std::string>{{kFirstName, "Al"}}},
      {"the full name when no names are given",
       {" Mary Ann  Jones ", "", "", "m@x"},
       std::map<size_t, std::string>{{kFirstName, "Mary Ann"}, {kLastName, "Jones"}, {kEmail, "m@x"}}},
      {"a one-word full name is a first name",
       {"Grandma"},
       std::map<size_t, std::string>{{kFirstName, "Grandma"}}},
      {"the names win over the full name",
       {"Jo Bloggs", "", "Roe"},
       std::map<size_t, std::string>{{kLastName, "Roe"}}},
      {"an empty line", {""}, std::nullopt},
      {"blanks only", {" ", "\t", ""}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Row> row = layout->fixedRow(c.in);
    ASSERT_EQ(row.has_value(), c.cells.has_value());
    if (!row) continue;
    // The comparison is with a row of full import width, so a short input row must be padded and
    // no unexpected cell may be filled.
    EXPECT_EQ(*row, wideRow(*c.cells, kImportColumns));
  }
}

class ContactFileReaderTest : public ::testing::Test {
 protected:
  // The stream is a temporary, so the file is flushed and closed before the path is returned.
  // Binary mode keeps "\r\n" and the byte order mark exactly as given, and the counter gives each
  // call a new file.
  std::string write(const std::string& content) {
    const std::string path = (tempDir_.path() / ("f" + std::to_string(files_++) + ".csv")).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // Reads until next() answers nothing, which uses the reader up; a second call would find no
  // rows.
  std::vector<Row> rowsOf(ContactFileReader& reader) {
    std::vector<Row> out;
    while (auto row = reader.next()) out.push_back(*row);
    return out;
  }

  testsupport::TempDir tempDir_{"contact-file-test"};
  int files_ = 0;
};

// The blank line between the contacts yields no row, and the quoted "Sue, Jr." keeps its comma in
// one cell.
TEST_F(ContactFileReaderTest, HeaderFileRowsArriveInTheFixedLayout) {
  ContactFileReader reader(
      write("\xEF\xBB\xBF"
            "First Name,Last Name,E-mail,Phone,Mobile\r\n"
            "John,Smith,js@example.org,555-1234,\r\n"
            "\r\n"
            "\"Sue, Jr.\",Stone,,,555-9\r\n"));
  // The answer is there before any row is asked for, so the constructor has already read and
  // judged the first row.
  EXPECT_TRUE(reader.byHeader());
  EXPECT_EQ(rowsOf(reader),
            (std::vector<Row>{wideRow({{kFirstName, "John"},
                                       {kLastName, "Smith"},
                                       {kEmail, "js@example.org"},
                                       {kHomePhone, "555-1234"}},
                                      kImportColumns),
                              wideRow({{kFirstName, "Sue, Jr."}, {kLastName, "Stone"}, {kMobile, "555-9"}},
                                      kImportColumns)}));
}

// The first row is consumed even when it is no known header, so "x,y" alone yields nothing. A
// blank line arrives as a row with one empty cell here, whereas a header file passes it over.
TEST_F(ContactFileReaderTest, OtherFilesArriveAsReadAfterTheirFirstRow) {
  const std::vector<std::pair<std::string, std::vector<Row>>> cases = {
      {"First,,Last\na,b,c\n\nd\n", {{"a", "b", "c"}, {""}, {"d"}}},
      {"x,y\n", {}},
      {"", {}},
  };
  for (const auto& [text, rows] : cases) {
    SCOPED_TRACE(text);
    ContactFileReader reader(write(text));
    EXPECT_FALSE(reader.byHeader());
    EXPECT_EQ(rowsOf(reader), rows);
  }
  // A file that cannot be opened makes the constructor throw, so no half-made reader is left to
  // ask for rows.
  EXPECT_THROW(ContactFileReader((tempDir_.path() / "missing.csv").string()), SCSVError);
}

}  // namespace
}  // namespace domivo::handler::addressbook
