// Takes an HTML page apart by the position of its tables: every table start tag makes a scraped table
// that receives the rows, cells and cell texts that follow until the next table start tag, whether or
// not it has been closed (pages of the feeds nest their tables, and the position rules count them in
// the order their start tags appear).
//
// Built on the HTML tokenizer of rpc/. Start tags with a handler (table, tr, td, b, br, img, a) are kept
// on an open-element list; an end tag closes the innermost open element of its name and every element
// opened after it, innermost first; an end tag with no open element of its name is ignored.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace domivo::handler::screensaver::feeds {

struct ScrapedTable {
  int nRows = 0;                     // rows started in this table
  int nCols = 0;                     // cells started in this table, over all its rows
  int curRow = 0;                    // index of the row started last
  int curCol = 0;                    // index of the cell started last; 0 again at each row start and end
  std::vector<std::string> rowData;  // every cell's text, trimmed, in document order
};

struct ScrapeOptions {
  // Gather "<b>" and "</b>" for bold elements (the forecast texts are split at them).
  bool boldMarkers = false;
  // Copy pictures: the forecast row's pictures (from the second row of the sixth table on) and radar
  // or satellite pictures elsewhere. Null: pictures are ignored. Answers the local path, or "Broken".
  std::function<std::string(const std::string& src)> savePicture;
};

struct ScrapedPage {
  std::vector<ScrapedTable> tables;
  std::vector<std::string> images;  // local paths of the copied pictures, in page order
  std::vector<std::string> alts;    // alternative texts of the forecast row's pictures

  // Cell `index` of table `table` (both from 0). IndexError when either is missing.
  const std::string& cell(size_t table, size_t index) const;
};

ScrapedPage scrapeTables(std::string_view html, const ScrapeOptions& options);

}  // namespace domivo::handler::screensaver::feeds
