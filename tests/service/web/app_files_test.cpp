/*
 * Checks how request targets become file paths, how file names get a content type, and how old
 * files are cleared from a folder. The first two tests run tables of strings and need no files set
 * up. The last one builds a real temporary folder, backdates its entries and passes removeOldFiles
 * a fixed time, so the outcome does not depend on the machine's clock.
 */
#include "service/web/app_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "testing/temp_dir.h"

namespace domivo::service::web {
namespace {
namespace fs = std::filesystem;

TEST(AppFilesTest, PathsUnderTheAppRoot) {
  struct Case {
    const char* target;
    const char* file;  // below web/; nullptr: refused
  };
  // The query is cut off before the name is judged, and the name keeps its case: UPPER.JS passes
  // as it stands. Percent escapes are refused rather than decoded, so %2e%2e never gets the chance
  // to turn into a parent folder.
  const Case cases[] = {
      {"/app/", "index.html"},
      {"/app/?v=2", "index.html"},
      {"/app/app.js", "app.js"},
      {"/app/pages/month.js", "pages/month.js"},
      {"/app/style.css?v=2", "style.css"},
      {"/app/icons/logo_2-small.svg", "icons/logo_2-small.svg"},
      {"/app/manifest.webmanifest", "manifest.webmanifest"},
      {"/app/UPPER.JS", "UPPER.JS"},
      // Leaving the folder, hidden names, empty components.
      {"/app/../conf.txt", nullptr},
      {"/app/pages/../app.js", nullptr},
      {"/app/./app.js", nullptr},
      {"/app/..", nullptr},
      {"/app//app.js", nullptr},
      {"/app/pages/", nullptr},
      {"/app/.hidden.js", nullptr},
      {"/app/pages/.git/x.js", nullptr},
      {"/app/.js", nullptr},
      // Anything that would need decoding or is no plain name.
      {"/app/%2e%2e/conf.js", nullptr},
      {"/app/pages%2fmonth.js", nullptr},
      {"/app/a b.js", nullptr},
      {"/app/a\\b.js", nullptr},
      {"/app/a:b.js", nullptr},
      {"/app/a\xc3\xa9.js", nullptr},
      // Not a served kind of file.
      {"/app/notes.txt", nullptr},
      {"/app/data/domivo.db", nullptr},
      {"/app/README", nullptr},
      {"/app/app.js.bak", nullptr},
      // Not under the app root.
      {"/app", nullptr},
      {"/appx/app.js", nullptr},
      {"/application/app.js", nullptr},
      {"/userImg/a.png", nullptr},
      {"app/app.js", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> file = appFilePath(c.target);
    if (c.file == nullptr) {
      EXPECT_FALSE(file.has_value()) << c.target << " -> " << file.value_or("");
    } else {
      // The fallback text makes an unexpected refusal show up as a readable mismatch instead of an
      // access to an empty optional.
      EXPECT_EQ(file.value_or("(refused)"), c.file) << c.target;
    }
  }
}

TEST(AppFilesTest, ContentTypesByExtension) {
  struct Case {
    const char* name;
    const char* type;
  };
  // The extension is matched without regard to case, as photo.PNG shows, and is taken from the
  // last path component: the dot in dir.js/readme does not make it a script.
  const Case cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"pages/day.js", "text/javascript; charset=utf-8"},
      {"style.css", "text/css; charset=utf-8"},
      {"logo.svg", "image/svg+xml"},
      {"photo.PNG", "image/png"},
      {"favicon.ico", "image/x-icon"},
      {"data.json", "application/json"},
      {"app.webmanifest", "application/manifest+json"},
      {"notes.txt", ""},
      {"script.mjs", ""},
      {"Makefile", ""},
      {".js", ""},
      {"dir.js/readme", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(appContentType(c.name), c.type) << c.name;
}

// Only regular files older than the limit go; folders, links (whatever their age) and younger files stay.
TEST(AppFilesTest, RemovesOnlyOldRegularFiles) {
  const testsupport::TempDir temp("app-files-test");
  const fs::path dir = temp.path();
  const double now = 2'000'000'000;
  const double day = 24 * 60 * 60;
  auto age = [&](const fs::path& path, double seconds) {
    // The pair holds access and modification time. lutimes changes a link itself; a call that
    // follows links would backdate fresh.csv when old-link is aged. A failed ASSERT leaves only
    // this lambda, not the test.
    const timeval times[2] = {{static_cast<time_t>(now - seconds), 0}, {static_cast<time_t>(now - seconds), 0}};
    ASSERT_EQ(::lutimes(path.c_str(), times), 0) << path;
  };
  struct File {
    const char* name;
    double ageSeconds;
    bool removed;
  };
  // With a limit of one day, one second more is enough for removal and one minute less keeps the
  // file. A leading dot gives no protection.
  const File files[] = {
      {"two-days.csv", 2 * day, true},
      {"a-day-and-a-second.csv", day + 1, true},
      {"a-day-less-a-minute.csv", day - 60, false},
      {"fresh.csv", 0, false},
      {".hidden-old", 3 * day, true},
  };
  for (const File& f : files) {
    // The temporary stream closes at the end of this statement, so the write is finished before
    // the age is set; a later write would renew the modification time.
    std::ofstream(dir / f.name) << "x";
    age(dir / f.name, f.ageSeconds);
  }
  fs::create_directory(dir / "old-folder");
  age(dir / "old-folder", 3 * day);
  fs::create_symlink("fresh.csv", dir / "old-link");
  age(dir / "old-link", 3 * day);

  // The three are two-days.csv, a-day-and-a-second.csv and .hidden-old; the aged folder and link
  // must not add to the count.
  EXPECT_EQ(removeOldFiles(dir.string(), now, day), 3);
  for (const File& f : files) EXPECT_EQ(fs::exists(dir / f.name), !f.removed) << f.name;
  EXPECT_TRUE(fs::is_directory(dir / "old-folder"));
  EXPECT_TRUE(fs::is_symlink(dir / "old-link"));
  // A folder that does not exist counts as nothing removed, not as an exception.
  EXPECT_EQ(removeOldFiles((dir / "missing").string(), now, day), 0);
}

}  // namespace
}  // namespace domivo::service::web
