/*
 * Turns a stream of HTML events into tables of cell texts and a list of pictures. scrapeTables
 * hands a Scraper to the tokenizer; the Scraper gathers text as it arrives and files it under the
 * table started last whenever a cell closes. Callers then read cells by position through
 * ScrapedPage::cell, which checks both indexes.
 */
#include "handler/screensaver/feeds/table_scraper.h"

#include <algorithm>
#include <array>

#include "base/errors.h"
#include "base/text.h"
#include "rpc/html_tokenizer.h"

namespace domivo::handler::screensaver::feeds {
namespace {

// Tags outside this list are ignored, but the text inside them is still gathered.
constexpr std::array<std::string_view, 7> kHandledTags = {"table", "tr", "td", "b", "br", "img", "a"};
// The forecast row's pictures are in this table (counted from 1), from its row 1 (counted from 0) on.
constexpr int kForecastTable = 6;

class Scraper : public rpc::HtmlEvents {
 public:
  Scraper(ScrapedPage& page, const ScrapeOptions& options) : page_(page), options_(options) {}

  void startTag(const std::string& tag, const rpc::HtmlAttributes& attributes) override {
    if (std::find(kHandledTags.begin(), kHandledTags.end(), tag) == kHandledTags.end()) return;
    // img and br go on the list too, although they have no end tag; they leave it when an element
    // around them closes, and close does nothing for them.
    open_.push_back(tag);
    if (tag == "table") {
      page_.tables.emplace_back();
    } else if (tag == "tr") {
      ScrapedTable* t = current();
      if (t == nullptr) return;
      t->curRow = t->nRows++;
      t->curCol = 0;
      // Row 0 of the forecast table leaves the flag alone, row 1 turns it on, and a row start
      // while any other table is the latest turns it off.
      if (page_.tables.size() != kForecastTable) {
        collectPictures_ = false;
      } else if (t->curRow == 1) {
        collectPictures_ = true;
      }
    } else if (tag == "td") {
      if (ScrapedTable* t = current()) t->curCol = t->nCols++;
    } else if (tag == "br") {
      gathered_ += ' ';
    } else if (tag == "b") {
      if (options_.boldMarkers) gathered_ += "<b>";
    } else if (tag == "img") {
      picture(attributes);
    }
  }

  void endTag(const std::string& tag) override {
    auto it = std::find(open_.rbegin(), open_.rend(), tag);
    if (it == open_.rend()) return;
    // With table, tr, td and b open, an end tag for td gives keep = 3 - 1 = 2, so b and then td
    // are closed while table and tr stay.
    size_t keep = static_cast<size_t>(open_.rend() - it) - 1;
    while (open_.size() > keep) {
      std::string closing = std::move(open_.back());
      open_.pop_back();
      close(closing);
    }
  }

  // Text outside cells is gathered as well and ends up in the next cell that closes.
  void text(std::string_view text) override { gathered_ += text; }

 private:
  ScrapedTable* current() { return page_.tables.empty() ? nullptr : &page_.tables.back(); }

  void close(const std::string& tag) {
    if (tag == "tr") {
      if (ScrapedTable* t = current()) t->curCol = 0;
    } else if (tag == "td") {
      // The cell goes to the table started last. An outer cell that closes after a nested table is
      // therefore added to the nested table's cells.
      if (ScrapedTable* t = current()) t->rowData.emplace_back(trim(gathered_));
      gathered_.clear();
    } else if (tag == "b") {
      if (options_.boldMarkers) gathered_ += "</b>";
    }
  }

  void picture(const rpc::HtmlAttributes& attributes) {
    if (!options_.savePicture) return;
    for (const auto& [name, value] : attributes) {
      // Paths and alternative texts are added independently, so the two lists match by index only
      // while every forecast picture has both attributes.
      if (collectPictures_) {
        if (name == "src") page_.images.push_back(options_.savePicture(value));
        if (name == "alt") page_.alts.push_back(value);
      } else if (name == "src" && value.size() > 1 &&
                 (value.find("/radar/", 1) != std::string::npos ||
                  value.find("/satellite/", 1) != std::string::npos)) {
        page_.images.push_back(options_.savePicture(value));
      }
    }
  }

  ScrapedPage& page_;
  const ScrapeOptions& options_;
  std::vector<std::string> open_;
  std::string gathered_;
  bool collectPictures_ = false;
};

}  // namespace

const std::string& ScrapedPage::cell(size_t table, size_t index) const {
  // The table index is tested first, since the second test already reads that table.
  if (table >= tables.size() || index >= tables[table].rowData.size()) {
    throw IndexError("list index out of range (table " + std::to_string(table) + ", cell " +
                     std::to_string(index) + ")");
  }
  return tables[table].rowData[index];
}

ScrapedPage scrapeTables(std::string_view html, const ScrapeOptions& options) {
  ScrapedPage page;
  Scraper scraper(page, options);
  rpc::tokenizeHtml(html, scraper);
  return page;
}

}  // namespace domivo::handler::screensaver::feeds
