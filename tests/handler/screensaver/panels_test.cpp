/*
 * Checks which pictures and folders the album and gallery show, how folder settings and address
 * lines are read, and the exact markup of the panels. The folder cases share a fixture that builds
 * a fresh tree of member folders before each test, and their expected paths are derived from its
 * fields. Albums are compared as sets, because the order of a scan is left open, while gallery
 * lists are compared in order. Markup is compared whole where it is short, and otherwise by its
 * start, its end or a telling piece.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "handler/screensaver/panel_markup.h"
#include "handler/screensaver/picture_folders.h"
#include "handler/screensaver/screen_saver_handler.h"
#include "testing/temp_dir.h"

namespace domivo::handler::screensaver {
namespace {
namespace fs = std::filesystem;

void touch(const fs::path& p) {
  // The parent folders must exist first, since opening a stream creates only the file itself.
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// Drops order and repeats, so only the choice of pictures is compared.
std::set<std::string> asSet(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

TEST(ZipFromAddressLine, TakesTheFiveCharactersAfterTheState) {
  // The second argument of the call is the fallback. "Boston, MA 02134-1234" gives just the five
  // digits after the state, and extra spaces around the state and zip do no harm. A line without a
  // comma or with too few characters gives the fallback "01581".
  const std::pair<const char*, const char*> cases[] = {
      {"Springfield, IL 62704", "62704"},
      {"Boston, MA 02134-1234", "02134"},
      {"A, CA 9", "01581"},         // 7 characters
      {"Anywhere 12345", "01581"},  // no comma
      {"Town,    NY 10001   ", "10001"},
  };
  for (const auto& [line, zip] : cases) EXPECT_EQ(zipFromAddressLine(line, "01581"), zip) << line;
}

TEST(PictureNames, ExtensionCaseMattersOnlyWhenAsked) {
  EXPECT_TRUE(isPictureName("a.jpg", false));
  EXPECT_FALSE(isPictureName("a.JPG", false));
  EXPECT_TRUE(isPictureName("a.JPG", true));
  // The ending alone decides, so a further dot in the name is harmless, while the bare "jpg" fails
  // for want of one.
  EXPECT_TRUE(isPictureName("a.b.png", true));
  EXPECT_FALSE(isPictureName("a.jpeg", true));
  EXPECT_FALSE(isPictureName("jpg", true));
}

TEST(SelectedFolders, ReadFlagAndPathByPosition) {
  // In "[1]/x/y]" the flag is the character at position 1 and the path runs from position 3 up to
  // the last character, which is dropped. "ab" is too short and 5 is not a text, so both are
  // passed over without an error.
  Value folders = Value::newMap({{"a", "[1]/x/y]"}, {"b", "[0]/z]"}, {"c", "ab"}, {"d", 5}});
  std::vector<SelectedFolder> s = selectedFoldersOf(folders);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_TRUE(s[0].selected);
  EXPECT_EQ(s[0].path, "/x/y");
  EXPECT_FALSE(s[1].selected);
  EXPECT_EQ(s[1].path, "/z");
}

// Each test gets a profiles directory with one ordinary member, anna, one member whose name starts
// with a dot, and a folder next to the profiles directory that must never be read.
class AlbumFolders : public ::testing::Test {
 protected:
  // The order of these fields matters: each path is built from the one before it, and the folder
  // must exist before any of them is used.
  testsupport::TempDir dir_{"domivo-album"};
  std::string profiles_ = (dir_.path() / "home").string();
  // Ends in a slash, so file names can be appended directly and match the returned paths character
  // by character.
  std::string pics_ = profiles_ + "/anna/Pictures/";
  void SetUp() override {
    touch(pics_ + "top.jpg");
    touch(pics_ + "TOP2.JPG");  // capital extension: not taken from a member folder
    touch(pics_ + "DoMiVo/d1.JPG");
    touch(pics_ + "DoMiVo/d2.png");
    touch(pics_ + "DoMiVo/note.txt");
    touch(pics_ + "trip/t1.gif");
    touch(pics_ + "other/o1.jpg");
    touch(profiles_ + "/.hidden/Pictures/h.jpg");
    // Lies beside "home" and not below it.
    touch(dir_.path() / "outside" / "secret.jpg");
  }
};

TEST_F(AlbumFolders, NoneScansMembersAndTheirDefaultAlbum) {
  auto pictures = asSet(albumPictures("None", Value::newMap(), profiles_));
  // The capital extension is accepted in the default album but not in the Pictures folder itself.
  // The note, the other sub-folders and the hidden member add nothing.
  EXPECT_EQ(pictures,
            (std::set<std::string>{pics_ + "top.jpg", pics_ + "DoMiVo/d1.JPG", pics_ + "DoMiVo/d2.png"}));
}

TEST_F(AlbumFolders, SelectedValuesAddFolders) {
  // The dotted case below reaches this same folder by a path that begins with the profiles
  // directory, so comparing the beginning of the raw text would not be enough to refuse it.
  std::string outside = (dir_.path() / "outside").string();
  struct Case {
    const char* name;
    Value folders;
    std::set<std::string> added;
  };
  const Case cases[] = {
      // flag 0 still adds a member's sub-folder that it names
      {"unselected member sub-folder",
       Value::newMap({{"k", "[0]" + pics_ + "trip]"}}),
       {pics_ + "trip/t1.gif"}},
      // flag 1 adds any folder under the profiles directory
      {"selected folder", Value::newMap({{"k", "[1]" + pics_ + "other]"}}), {pics_ + "other/o1.jpg"}},
      // a folder outside the profiles directory is never read, selected or not
      {"outside", Value::newMap({{"k", "[1]" + outside + "]"}}), {}},
      {"outside via dots", Value::newMap({{"k", "[1]" + profiles_ + "/../outside]"}}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pictures = asSet(albumPictures("None", c.folders, profiles_));
    // These pictures come without any setting. Each case names only what its setting adds, and a
    // refused folder must leave this base set whole.
    std::set<std::string> expected{pics_ + "top.jpg", pics_ + "DoMiVo/d1.JPG", pics_ + "DoMiVo/d2.png"};
    expected.insert(c.added.begin(), c.added.end());
    EXPECT_EQ(pictures, expected);
  }
}

TEST_F(AlbumFolders, NoMemberGivesNoPicture) {
  testsupport::TempDir empty{"domivo-empty"};
  // The profiles directory has a folder but no pictures anywhere, which gives an empty list and
  // not an error.
  fs::create_directories(empty.path() / "All Users");
  EXPECT_TRUE(albumPictures("None", Value::newMap(), empty.path().string()).empty());
}

TEST_F(AlbumFolders, GalleryEntriesAndLabels) {
  auto entries = galleryEntries("None", profiles_);
  // Starting from "None" lists the member's sub-folders only, in sorted order, and no pictures.
  EXPECT_EQ(entries, (std::vector<std::string>{pics_ + "DoMiVo", pics_ + "other", pics_ + "trip"}));
  EXPECT_EQ(galleryLabel(pics_ + "trip", profiles_), "trip");
  // There is no "day1" folder in the tree: the label is worked out from the path text alone, by
  // cutting off everything up to the member's Pictures folder.
  EXPECT_EQ(galleryLabel(pics_ + "trip/day1", profiles_), "trip/day1");
  auto inData = galleryEntries(pics_, profiles_);
  // A given folder lists its sub-folders first and then its pictures. Capitals sort before small
  // letters, which puts "TOP2.JPG" ahead of "top.jpg", and here a capital extension is accepted.
  EXPECT_EQ(inData, (std::vector<std::string>{pics_ + "DoMiVo", pics_ + "other", pics_ + "trip",
                                              pics_ + "TOP2.JPG", pics_ + "top.jpg"}));
}

// The class attribute of every row, in order.
std::vector<std::string> rowClasses(const std::string& markup) {
  std::vector<std::string> classes;
  const std::string key = "<tr class='";
  // The search resumes one character after the last hit, so it cannot find the same row twice.
  for (size_t at = markup.find(key); at != std::string::npos; at = markup.find(key, at + 1)) {
    size_t start = at + key.size();
    classes.push_back(markup.substr(start, markup.find('\'', start) - start));
  }
  return classes;
}

TEST(GalleryMarkup, RowClassesAlternateAfterTheDefaultFolder) {
  using V = std::vector<std::string>;
  struct Case {
    std::vector<GalleryEntry> entries;
    V classes;
  };
  // Four rows are present even without entries, and each entry adds one, so two entries give six.
  // The classes keep alternating whether or not the first entry is the default folder.
  const Case cases[] = {
      {{{"/p/Domivo", "Domivo"}, {"/p/trip", "trip"}},
       V{"SetupRow", "SetupRowAlt", "SetupRow", "SetupRowAlt", "SetupRow", "SetupRowAlt"}},
      {{{"/p/a", "a"}, {"/p/b", "b"}},
       V{"SetupRow", "SetupRowAlt", "SetupRow", "SetupRowAlt", "SetupRow", "SetupRowAlt"}},
      {{}, V{"SetupRow", "SetupRowAlt", "SetupRow", "SetupRowAlt"}},
  };
  for (const Case& c : cases) EXPECT_EQ(rowClasses(galleryMarkup(c.entries)), c.classes);
  std::string markup = galleryMarkup({{"/p/Domivo", "Domivo"}});
  EXPECT_NE(markup.find("<td> <font color='black'> <b> <i> Domivo (Default Folder)  </i> </b> </font></td>"),
            std::string::npos);
  // The checkbox carries the full path, while the row shows only the label.
  EXPECT_NE(markup.find("<INPUT type='checkbox' id='chkPicture' value='/p/Domivo'> </td>"),
            std::string::npos);
  EXPECT_TRUE(markup.ends_with("</Table></center></div></td></tr></TABLE>"));
}

TEST(PanelMarkup, ExactPieces) {
  EXPECT_EQ(frameMarkup("http://x/y"),
            "<iframe src='http://x/y' frameBORDER=0 scrolling=yes width='100%' height='100%'></iframe>");
  EXPECT_EQ(
      albumMarkup("/h/a.jpg"),
      "<div style='position:absolute; overflow:none; height=100%; width=100%; top:0; left:0; border: 1px; "
      "border-style: solid;border-color:green;font-family: verdana;color:limegreen;font-size:8pt; "
      "font-weight:bold; valign:middle ' ><center><br><br><img src='/h/a.jpg' width='94%' ></center></div>");
  // This form puts "../../" before the picture path and reacts to a click. The calendar form below
  // keeps the path as given, has an empty click handler and fixes the size at 248 by 248.
  EXPECT_NE(photoMarkup("photos/a.gif")
                .find("onclick='top.gotoTrafficConfig()'><center><font style='font-size: "
                      "8pt'><img src='../../photos/a.gif' width='94%' ></center></div>"),
            std::string::npos);
  EXPECT_NE(calendarPhotoMarkup("photos/a.gif")
                .find("onclick=''><center><font style='font-size: 8pt'><img "
                      "src='photos/a.gif' width='248' height='248' ></center></div>"),
            std::string::npos);
}

TEST(PanelMarkup, TrafficCameraByType) {
  // The time in seconds is appended in milliseconds, so 100.25 becomes 100250, followed by a dash
  // and a number. The changing query makes the browser ask for a new picture instead of showing a
  // cached one.
  EXPECT_THAT(
      trafficCamMarkup("IMAGE", "http://cam/a.jpg", "", 100.25),
      testing::ContainsRegex("<img src='http://cam/a\\.jpg\\?100250-[0-9]+' height='246' width='246'>"));
  // Two requests in the same millisecond still ask for different addresses.
  std::set<std::string> addresses;
  // All three calls use the same time, so only the number after the dash can keep the addresses
  // apart.
  for (int i = 0; i < 3; ++i) addresses.insert(trafficCamMarkup("IMAGE", "http://cam/a.jpg", "", 100.0));
  EXPECT_EQ(addresses.size(), 3u);
  EXPECT_NE(trafficCamMarkup("REAL", "rtsp://s", "", 0).find("<PARAM NAME='SRC' VALUE='rtsp://s'>"),
            std::string::npos);
  std::string windows = trafficCamMarkup("WINDOWS", "mms://s/cam", "http://code", 0);
  EXPECT_NE(windows.find("codebase='http://code/activex/controls/mplayer/en/nsmp2inf.cab#Version=6,4,7,1112' "
                         "type='application/x-oleobject' width='90%' height='90%'standby='Loading...'"),
            std::string::npos);
  EXPECT_NE(windows.find("<PARAM NAME='FileName' VALUE='mms://s/cam'></object>"), std::string::npos);
  // A type that is not known gives the empty frame: the closing tags follow the style directly,
  // with no player between them.
  std::string other = trafficCamMarkup("FLASH", "x", "", 0);
  EXPECT_TRUE(other.ends_with("valign:middle '></center></div></center>"));
  // The player takes up the full width and height here, against 90% in the camera panel.
  EXPECT_NE(trafficVideoMarkup("c", "mms://t/internetcam").find("width='100%' height='100%'"),
            std::string::npos);
}

TEST(PanelMarkup, BookmarksListEveryPanelAndTopic) {
  // The second panel has no topics and the second topic holds "None" as its address. Neither is a
  // special case: the panel still gets its heading row, and the address is linked like the other
  // one.
  std::string markup = bookmarksMarkup(
      "<S><Panel><Name>P1</Name><Topic><ID>a</ID><Title>A</Title><Data>http://a/</Data></Topic>"
      "<Topic><ID>b</ID><Title>B</Title><Data>None</Data></Topic></Panel><Panel><Name>P2</Name></Panel></S>");
  EXPECT_TRUE(
      markup.starts_with("<div style='background-color:white;'><script>function goto(display, title) { "
                         "\tdocument.getElementById('displayareas')"));
  // An empty row closes each panel, including the one without topics.
  EXPECT_TRUE(markup.ends_with(
      "<tr><td colspan='2'>P1</td></tr><tr><td>A</td><td><a href='http://a/'>http://a/</a></td></tr>"
      "<tr><td>B</td><td><a href='None'>None</a></td></tr><tr><td colspan='2'></td></tr>"
      "<tr><td colspan='2'>P2</td></tr><tr><td colspan='2'></td></tr></table></div>"));
}

}  // namespace
}  // namespace domivo::handler::screensaver
