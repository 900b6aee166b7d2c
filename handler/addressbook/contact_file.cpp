/*
 * Decides from a contact file's first row how the file is to be read, and hands out the rows that
 * follow. The constructor of ContactFileReader reads the first row and passes it to
 * HeaderLayout::ofFirstRow, which looks up each cell in a table of known words and records which
 * file column feeds which import column. From then on next() sends each row through that layout's
 * fixedRow, or returns it as the parser gave it when there is no layout. The first row is used up
 * either way, so next() starts at the second.
 */
#include "handler/addressbook/contact_file.h"

#include <tuple>
#include <utility>

#include "base/text.h"

namespace domivo::handler::addressbook {
namespace {

// What a known header word stands for: an import column, the full name, or a column that is known
// but has no contact field.
enum class Meaning { kColumn, kFullName, kDropped };

struct KnownWord {
  std::string_view word;  // as headerWord() gives it
  Meaning meaning;
  size_t column;  // for kColumn
};

constexpr KnownWord col(std::string_view word, size_t column) { return {word, Meaning::kColumn, column}; }
// The 0 here and in dropped() is only a filler: ofFirstRow reads column for kColumn words alone.
constexpr KnownWord fullName(std::string_view word) { return {word, Meaning::kFullName, 0}; }
constexpr KnownWord dropped(std::string_view word) { return {word, Meaning::kDropped, 0}; }

// The header names of common contact files. Each word means one thing; the first column of a file
// that names a field feeds it. The bare words "First" and "Last" are not among them: the fixed
// layout's own header row uses them, and such a file is read by position.
constexpr KnownWord kKnownWords[] = {
    col("firstname", kFirstName),
    col("givenname", kFirstName),
    col("forename", kFirstName),
    col("lastname", kLastName),
    col("surname", kLastName),
    col("familyname", kLastName),
    fullName("name"),
    fullName("fullname"),
    fullName("displayname"),
    col("email", kEmail),
    col("emailaddress", kEmail),
    col("email1", kEmail),
    col("email1value", kEmail),
    col("primaryemail", kEmail),
    col("homeemail", kEmail),
    col("mail", kEmail),
    col("workemail", kWorkEmail),
    col("businessemail", kWorkEmail),
    col("phone", kHomePhone),
    col("homephone", kHomePhone),
    col("telephone", kHomePhone),
    col("phonenumber", kHomePhone),
    col("tel", kHomePhone),
    col("home", kHomePhone),
    col("phone1value", kHomePhone),
    col("mobile", kMobile),
    col("mobilephone", kMobile),
    col("mobilenumber", kMobile),
    col("cell", kMobile),
    col("cellphone", kMobile),
    col("cellular", kMobile),
    col("businessphone", kWorkPhone),
    col("workphone", kWorkPhone),
    col("officephone", kWorkPhone),
    col("businessfax", kWorkFax),
    col("workfax", kWorkFax),
    col("company", kCompany),
    col("companyname", kCompany),
    col("organization", kCompany),
    col("organisation", kCompany),
    col("organization1name", kCompany),
    col("category", kType),
    col("categories", kType),
    col("webpage", kUrl),
    col("website", kUrl),
    col("homepage", kUrl),
    col("url", kUrl),
    col("address", kHomeAdd1),
    col("homeaddress", kHomeAdd1),
    col("street", kHomeAdd1),
    col("streetaddress", kHomeAdd1),
    col("homestreet", kHomeAdd1),
    col("address1", kHomeAdd1),
    col("city", kHomeCity),
    col("homecity", kHomeCity),
    col("state", kHomeState),
    col("homestate", kHomeState),
    col("province", kHomeState),
    col("zip", kHomeZip),
    col("zipcode", kHomeZip),
    col("postalcode", kHomeZip),
    col("postcode", kHomeZip),
    col("homezip", kHomeZip),
    col("homepostalcode", kHomeZip),
    col("workaddress", kWorkAdd1),
    col("businessaddress", kWorkAdd1),
    col("businessstreet", kWorkAdd1),
    col("workstreet", kWorkAdd1),
    col("workcity", kWorkCity),
    col("businesscity", kWorkCity),
    col("workstate", kWorkState),
    col("businessstate", kWorkState),
    col("workzip", kWorkZip),
    col("businesszip", kWorkZip),
    col("businesspostalcode", kWorkZip),
    col("workpostalcode", kWorkZip),
    col("birthday", kBirthDate),
    col("birthdate", kBirthDate),
    col("dateofbirth", kBirthDate),
    col("dob", kBirthDate),
    dropped("notes"),
    dropped("note"),
    dropped("middlename"),
    dropped("middle"),
    dropped("nickname"),
    dropped("title"),
    dropped("jobtitle"),
    dropped("suffix"),
    dropped("country"),
    dropped("homecountry"),
};

// The comparison is exact, so the word must already have gone through headerWord(). A blank header
// cell becomes an empty word, which matches no entry. The answered pointer refers to the constant
// table and stays valid.
const KnownWord* knownWord(std::string_view word) {
  for (const KnownWord& known : kKnownWords) {
    if (known.word == word) return &known;
  }
  return nullptr;
}

// The first name and the last name of a full name: split at its last blank; one word is a first name.
std::pair<std::string, std::string> splitName(std::string_view name) {
  // Trimming first keeps a trailing blank from being taken as the split point. "Mary Ann Smith"
  // gives "Mary Ann" and "Smith".
  name = trim(name);
  const size_t blank = name.find_last_of(kWhiteSpace);
  if (blank == std::string_view::npos) return {std::string(name), ""};
  return {std::string(trim(name.substr(0, blank))), std::string(trim(name.substr(blank + 1)))};
}

}  // namespace

std::string headerWord(std::string_view cell) {
  std::string out;
  for (char c : cell) {
    const char lower = lowerAscii(c);
    // Digits are kept because some table words need them: "E-mail 1 - Value" becomes
    // "email1value", and "Address 1" becomes "address1".
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) out += lower;
  }
  return out;
}

std::optional<HeaderLayout> HeaderLayout::ofFirstRow(const Row& first) {
  HeaderLayout layout;
  size_t known = 0;
  bool namesPerson = false;
  for (size_t i = 0; i < first.size(); ++i) {
    const KnownWord* word = knownWord(headerWord(first[i]));
    if (word == nullptr) continue;
    // Counts cells, not distinct fields: repeated and dropped words count too, so "Name,Notes"
    // reaches the two that a header needs.
    ++known;
    switch (word->meaning) {
      case Meaning::kColumn:
        // With "E-mail,Home Email" both cells mean kEmail; column 0 is kept and column 1 feeds
        // nothing.
        if (layout.source_[word->column] == kNone) layout.source_[word->column] = i;
        if (word->column == kFirstName || word->column == kLastName) namesPerson = true;
        break;
      case Meaning::kFullName:
        if (layout.fullName_ == kNone) layout.fullName_ = i;
        namesPerson = true;
        break;
      case Meaning::kDropped:
        break;
    }
  }
  if (known < 2 || !namesPerson) return std::nullopt;
  // source_ holds file positions, so equality means the name column sits exactly where the fixed
  // layout has it. An unset entry is kNone and never matches.
  const bool fixedNames = layout.source_[kFirstName] == kFirstName || layout.source_[kLastName] == kLastName;
  if (first.size() >= kImportColumns && fixedNames) return std::nullopt;
  return layout;
}

std::optional<size_t> HeaderLayout::columnOf(size_t importColumn) const {
  // at() throws std::out_of_range for an import column outside the layout.
  const size_t source = source_.at(importColumn);
  if (source == kNone) return std::nullopt;
  return source;
}

std::optional<HeaderLayout::Row> HeaderLayout::fixedRow(const Row& fileRow) const {
  bool blank = true;
  for (const std::string& cell : fileRow) {
    if (!trim(cell).empty()) blank = false;
  }
  if (blank) return std::nullopt;
  auto cell = [&](size_t source) {
    // A row may be shorter than its header: with five header cells and three in the row, the last
    // two columns come out empty.
    return source < fileRow.size() ? std::string(trim(fileRow[source])) : std::string();
  };
  Row out(kImportColumns);
  for (size_t c = 0; c < kImportColumns; ++c) {
    if (source_[c] != kNone) out[c] = cell(source_[c]);
  }
  // Decided for each row: a row that has only a first name keeps its empty last name, even if its
  // full-name cell is filled.
  if (fullName_ != kNone && out[kFirstName].empty() && out[kLastName].empty()) {
    std::tie(out[kFirstName], out[kLastName]) = splitName(cell(fullName_));
  }
  return out;
}

ContactFileReader::ContactFileReader(const std::string& path) {
  parser_.opencsv(path);
  // These options must be set before the first nextrow(). With both off, a line starting with '#'
  // or an empty first line counts as a row, so the row that decides the layout is the file's real
  // first line.
  parser_.hasComments(false);
  parser_.ignoreEmptyLines(false);
  parser_.stripCellSpaces(false);
  // An empty file has no first row; header_ stays unset and next() answers nothing.
  if (std::optional<Row> first = parser_.nextrow()) header_ = HeaderLayout::ofFirstRow(*first);
}

std::optional<ContactFileReader::Row> ContactFileReader::next() {
  while (std::optional<Row> row = parser_.nextrow()) {
    // Fixed-layout rows pass unchecked, blank or short ones included, so the caller must test the
    // cell count before indexing.
    if (!header_) return row;
    if (std::optional<Row> fixed = header_->fixedRow(*row)) return fixed;
  }
  return std::nullopt;
}

}  // namespace domivo::handler::addressbook
