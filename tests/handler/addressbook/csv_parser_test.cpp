/*
 * Checks how the CSV parser turns file text into rows of cells, and how it counts and logs them.
 * Each test writes its content to a numbered file in a scratch directory, opens it with the call
 * for the wanted separator, and then reads rows one by one or all at once. Rows over several lines
 * are also compared with a slow model that parses the growing text again from its start. The
 * logging test uses the application log, which is reached through static calls and not through the
 * parser, so it is closed before and after use.
 */
#include "handler/addressbook/csv_parser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "applog/app_log.h"
#include "testing/temp_dir.h"

namespace domivo::handler::addressbook {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

class CsvParserTest : public ::testing::Test {
 protected:
  std::string write(const std::string& content) {
    std::string path = (dir_ / ("f" + std::to_string(files_++) + ".csv")).string();
    // The temporary stream closes the file at the end of this statement, so the parser finds it
    // complete. Binary mode matters because many cases turn on exact "\r" and "\n" bytes.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  testsupport::TempDir tempDir_{"csv-parser-test"};
  // Built from tempDir_, so it has to stay declared after it: members are initialised in the order
  // of their declaration.
  const fs::path dir_ = tempDir_.path();
  int files_ = 0;
};

struct Case {
  const char* name;
  std::string content;
  char separator;  // ',', ';' or '\t'
  // Passed to hasComments, ignoreEmptyLines and stripCellSpaces, in that order.
  bool comments, ignoreEmpty, strip;
  Rows rows;
};

// A line ends at "\n", and a single "\r" before it goes too. "b\r\r\n" therefore leaves "b\r" in
// the last cell unless stripping is on, and a "\r" in the middle of a line is data. Inside quotes
// "\r\n" becomes "\n". A quote left open takes in the rest of the file, but a lone quote directly
// before a separator gives an empty cell.
TEST_F(CsvParserTest, RowsOfTable) {
  const std::vector<Case> cases = {
      {"plain", "a,b,c\n", ',', false, false, false, {{"a", "b", "c"}}},
      {"empty line is one empty cell", "\n", ',', false, false, false, {{""}}},
      {"empty line skipped", "\n  \nx\n", ',', false, true, false, {{"x"}}},
      {"quoted separator", "a,\"b,c\",d\n", ',', false, false, false, {{"a", "b,c", "d"}}},
      {"doubled quotes", "\"He said \"\"hi\"\"\",x\n", ',', false, false, false, {{"He said \"hi\"", "x"}}},
      {"blanks after closing quote", "\"ab\"  ,c\n", ',', false, false, false, {{"ab", "c"}}},
      {"cell over two lines", "a,\"b\ncd\",e\nf\n", ',', false, false, false, {{"a", "b\ncd", "e"}, {"f"}}},
      {"single quote character", "\",x\n", ',', false, false, false, {{"", "x"}}},
      {"comment skipped", "# header\nx,y\n", ',', true, false, false, {{"x", "y"}}},
      {"comment kept as cells", "#a,b\n", ',', false, false, false, {{"#a", "b"}}},
      {"strip on", " a , b \n", ',', false, false, true, {{"a", "b"}}},
      {"strip off keeps blanks", " a , b \n", ',', false, false, false, {{" a ", " b "}}},
      {"semicolon splits only there", "a;b,c\n", ';', false, false, false, {{"a", "b,c"}}},
      {"tab", "a\tb c\t\"d\te\"\n", '\t', false, false, false, {{"a", "b c", "d\te"}}},
      {"lf and crlf end lines", "a,b\r\nc\nd", ',', false, false, false, {{"a", "b"}, {"c"}, {"d"}}},
      {"lone cr is data", "a\rb,c\rd\n", ',', false, false, false, {{"a\rb", "c\rd"}}},
      {"cr cr lf gives one row per line",
       "h,i\r\r\na,b\r\r\nc,d\r\r\n",
       ',',
       false,
       false,
       false,
       {{"h", "i\r"}, {"a", "b\r"}, {"c", "d\r"}}},
      {"cr cr lf stripped", "a, b\r\r\nc\r\r\n", ',', false, false, true, {{"a", "b"}, {"c"}}},
      {"cr cr lf blank line skipped", "a\r\r\n\r\r\nb\r\r\n", ',', false, true, false, {{"a\r"}, {"b\r"}}},
      {"crlf inside a quoted cell", "\"x\r\ny\",z\r\n", ',', false, false, false, {{"x\ny", "z"}}},
      {"cr at end of file", "a,b\r", ',', false, false, false, {{"a", "b"}}},
      {"open quote to end of file", "a,\"b,c\nd", ',', false, false, false, {{"a", "b,c\nd"}}},
      {"trailing skipped lines end the file", "x\n#c\n#d\n", ',', true, false, false, {{"x"}}},
      {"quoted cell keeps inner separator pieces", "\"a,b,c\"\n", ',', false, false, false, {{"a,b,c"}}},
      {"empty file", "", ',', false, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new parser for each case keeps the options of one from reaching the next.
    CsvParser p;
    std::string path = write(c.content);
    if (c.separator == ';')
      p.openscsv(path);
    else if (c.separator == '\t')
      p.opentsv(path);
    else
      p.opencsv(path);
    EXPECT_EQ(p.columnseparator(), c.separator);
    // The options are set after opening and still apply to the first row, so opening a file must
    // not parse ahead. They may also be set before opening, as the test of skipped text does.
    p.hasComments(c.comments);
    p.ignoreEmptyLines(c.ignoreEmpty);
    p.stripCellSpaces(c.strip);
    EXPECT_EQ(p.getallrows(), c.rows);
  }
}

// Line numbers count physical lines and row numbers count rows. The quoted cell spans two lines,
// so after the first row the line number is 2 and the row number 1. Both are 0 once a file is open
// and -1 while none is.
TEST_F(CsvParserTest, CountersFollowLinesAndRows) {
  CsvParser p;
  EXPECT_EQ(p.currentLineNumber(), -1);
  p.opencsv(write("a,\"b\nc\",d\nx\n"));
  EXPECT_EQ(p.currentLineNumber(), 0);
  EXPECT_EQ(p.currentRowNumber(), 0);
  EXPECT_EQ(p.nextrow(), (std::vector<std::string>{"a", "b\nc", "d"}));
  EXPECT_EQ(p.currentLineNumber(), 2);
  EXPECT_EQ(p.currentRowNumber(), 1);
  EXPECT_TRUE(p.nextrow().has_value());
  // Finding the end changes neither counter: they stay at the 3 lines and 2 rows already read.
  EXPECT_FALSE(p.nextrow().has_value());
  EXPECT_EQ(p.currentLineNumber(), 3);
  EXPECT_EQ(p.currentRowNumber(), 2);
  p.close();
  EXPECT_EQ(p.currentLineNumber(), -1);
  EXPECT_EQ(p.currentRowNumber(), -1);
  EXPECT_FALSE(p.nextrow().has_value());
}

// Lines ending in "\r\r\n" are one row each, not a row and an empty one: an import reads every contact.
TEST_F(CsvParserTest, CrCrLfFileCountsOneLinePerRow) {
  std::string content;
  for (int i = 0; i < 5; ++i) content += "n" + std::to_string(i) + ",x\r\r\n";
  CsvParser p;
  p.opencsv(write(content));
  const Rows rows = p.getallrows();
  ASSERT_EQ(rows.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rows[i], (std::vector<std::string>{"n" + std::to_string(i), "x\r"}));
  EXPECT_EQ(p.currentLineNumber(), 5);
  EXPECT_EQ(p.currentRowNumber(), 5);
}

// The call that skips the comment and then meets the end still counts a row, so the row number can
// run ahead of the rows answered.
TEST_F(CsvParserTest, SkippedTextAtEndCountsARowButAnswersNothing) {
  CsvParser p;
  p.hasComments(true);
  p.opencsv(write("#only\n"));
  EXPECT_FALSE(p.nextrow().has_value());
  EXPECT_EQ(p.currentRowNumber(), 1);
}

TEST_F(CsvParserTest, OpenFailuresRaiseSCSVError) {
  CsvParser p;
  // A pipe without a writer: opening it must not wait for one.
  const std::string pipe = (dir_ / "pipe.csv").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A directory, a pipe and a device are refused with the same text as a missing file. "/dev/zero"
  // could be opened, but reading it would never reach an end.
  for (const std::string& path :
       {(dir_ / "missing.csv").string(), dir_.string(), pipe, std::string("/dev/zero")}) {
    try {
      p.opencsv(path);
      FAIL() << path;
    } catch (const SCSVError& e) {
      EXPECT_EQ(e.text(), "Could not open file " + path + " for reading.");
      EXPECT_EQ(describe(e), "SCSVError ==> Could not open file " + path + " for reading.");
    }
  }
  EXPECT_FALSE(p.nextrow().has_value());
}

// The unread row "b" of the first file must not turn up, and the second file is split at its own
// separator.
TEST_F(CsvParserTest, ReopeningStartsAgain) {
  CsvParser p;
  p.opencsv(write("a\nb\n"));
  ASSERT_TRUE(p.nextrow().has_value());
  p.openscsv(write("x;y\n"));
  EXPECT_EQ(p.currentLineNumber(), 0);
  EXPECT_EQ(p.getallrows(), (Rows{{"x", "y"}}));
}

// The design's rule for a row, taken literally: each further line is appended and the whole text
// parsed again, until the text no longer ends inside a quoted cell.
Rows rowsByReparsing(CsvParser& p, const std::string& content) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < content.size();) {
    size_t end = content.find('\n', at);
    // Each piece keeps its "\n", and a last line without one takes what is left.
    end = end == std::string::npos ? content.size() : end + 1;
    lines.push_back(content.substr(at, end - at));
    at = end;
  }
  Rows rows;
  for (size_t i = 0; i < lines.size();) {
    std::string text = lines[i++];
    bool more = false;
    bool skipped = false;
    std::vector<std::string> cells = p.parse(text, &more, &skipped);
    if (skipped) text.clear();
    // When the lines run out inside a quoted cell, the loop stops and the row is kept with the
    // cells it has so far.
    while (more && i < lines.size()) {
      text += lines[i++];
      cells = p.parse(text, &more, &skipped);
      if (skipped) text.clear();
    }
    if (!skipped) rows.push_back(cells);
  }
  return rows;
}

TEST_F(CsvParserTest, RowsOverManyLinesAreWhatParsingAllTheirLinesGives) {
  const char* contents[] = {
      "a,\"b\nc,d\ne\",f\ng\n",              // separators inside the continued cell
      "\"x\n\n   \n\"  ,y\n",                // empty and blank continuation lines, blanks after the close
      "\"He said \"\"\nhi\"\"\"\",z\n",      // doubled quotes on both lines
      "\"a\nb\" ,\"c\nd\",e\n",              // the closing line opens the next continued cell
      "\"a\n\"\"\n\"\"\"\n",                 // lines of doubled quotes only
      "p,\"q\n#not a comment\nr\"\n#c\n\n",  // a continuation line beginning with "#"
      "\"a;b\n\tc\td\" \t;\"e\n",            // other separators; the file ends inside a cell
      "\"\n\",\"\n\"\"\n,\n",                // lone quotes at line ends
      " \"  a\n  \"  ,  \" b \nc \"  \n",    // blanks around opening and closing quotes
  };
  for (const char* content : contents) {
    for (char separator : {',', ';', '\t'}) {
      // Each of the three low bits is one option, so 5 means comments and stripping without the
      // skipping of empty lines. Nine contents, three separators and eight settings make 216
      // comparisons.
      for (int options = 0; options < 8; ++options) {
        // The separator is printed as a number so that a tab can be seen in a failure message.
        SCOPED_TRACE(::testing::Message()
                     << content << " separator " << int(separator) << " options " << options);
        CsvParser p;
        const std::string path = write(content);
        if (separator == ';')
          p.openscsv(path);
        else if (separator == '\t')
          p.opentsv(path);
        else
          p.opencsv(path);
        p.hasComments(options & 1);
        p.ignoreEmptyLines(options & 2);
        p.stripCellSpaces(options & 4);
        EXPECT_EQ(p.getallrows(), rowsByReparsing(p, content));
      }
    }
  }
}

// However many lines a row spans, the application log gets one line per operation for it.
TEST_F(CsvParserTest, LogsEachRowOnceWhateverItsLines) {
  // Closing first lets the log start anew in the scratch directory, so only lines from here on are
  // counted.
  applog::Log::closeForTesting();
  applog::Log(dir_.string(), "log.txt");
  std::string content = "a,\"start\n";
  // The first row spans 52 lines: the opening one, these fifty, and the closing one.
  for (int i = 0; i < 50; ++i) content += "more\n";
  content += "end\",b\nc\nd\n";
  {
    CsvParser p;
    p.opencsv(write(content));
    EXPECT_EQ(p.getallrows().size(), 3u);
  }
  std::ifstream in(dir_ / "log.txt");
  std::stringstream log;
  log << in.rdbuf();
  applog::Log::closeForTesting();
  // The texts searched for end in a blank, so a method whose name merely begins the same way is
  // not counted.
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = log.str().find(text); at != std::string::npos; at = log.str().find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Method    parse "), 3u);    // three rows
  EXPECT_EQ(count("Method    nextrow "), 4u);  // and the call that finds the end
}

}  // namespace
}  // namespace domivo::handler::addressbook
