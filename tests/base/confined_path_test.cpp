/*
 * Checks which files the path functions accept, using a real tree of folders and symbolic links
 * built anew for each test that needs one. Most cases turn on the difference between a path as
 * written and the place it leads to: a link inside a permitted folder can be refused, and a folder
 * reached through a link can be accepted. The last test checks the dot rule on bare text, without
 * the tree.
 */
#include "base/confined_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/temp_dir.h"

namespace domivo {
namespace {
namespace fs = std::filesystem;

// An ofstream does not create folders, so the parents come first. Every file holds the same single
// byte, so acceptance cannot rest on real picture data.
void writeFile(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// A temporary tree:
//   home/jane/Pictures/a.jpg, home/jane/Pictures/trip/b.PNG, home/jane/Pictures/.trash/c.jpg
//   home/jane/Pictures/notes.txt, home/jane/Documents/bank.jpg, home/jane/.cache/d.jpg
//   home/jane/Pictures/doc.jpg -> ../Documents/bank.jpg    (leaves the picture folder)
//   home/jane/Pictures/hid.jpg -> .trash/c.jpg             (stays inside, but hidden)
//   home/jane/Pictures/same.jpg -> trip/b.PNG              (stays inside)
//   home/bob/Pictures -> ../../shared                      (a picture folder elsewhere)
//   shared/e.gif, home/.admin/Pictures/f.jpg, home/noPictures/g.jpg
class ConfinedPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f :
         {"home/jane/Pictures/a.jpg", "home/jane/Pictures/trip/b.PNG", "home/jane/Pictures/.trash/c.jpg",
          "home/jane/Pictures/notes.txt", "home/jane/Documents/bank.jpg", "home/jane/.cache/d.jpg",
          "shared/e.gif", "home/.admin/Pictures/f.jpg", "home/noPictures/g.jpg"}) {
      writeFile(root_ / f);
    }
    // A relative link target counts from the folder holding the link, so this one leads to
    // home/jane/Documents/bank.jpg.
    fs::create_symlink("../Documents/bank.jpg", root_ / "home/jane/Pictures/doc.jpg");
    fs::create_symlink(".trash/c.jpg", root_ / "home/jane/Pictures/hid.jpg");
    fs::create_symlink("trip/b.PNG", root_ / "home/jane/Pictures/same.jpg");
    // No file in the list above lies below home/bob, so the folder must be made before a link can
    // be put in it.
    fs::create_directories(root_ / "home/bob");
    fs::create_symlink("../../shared", root_ / "home/bob/Pictures");
  }

  testsupport::TempDir tempDir_{"confined-path-test"};
  // Members are initialised in declaration order, so tempDir_ must stay above root_ and root_
  // above profiles_. The canonical form matters because results are compared with paths built from
  // root_, and the temporary folder may itself lie behind a link.
  const fs::path root_ = fs::canonical(tempDir_.path());
  const std::string profiles_ = (root_ / "home").string();
};

TEST_F(ConfinedPathTest, MemberPictureFoldersAreTheProfilesPicturesFolders) {
  // The second folder is bob's, reported by its link target. The comparison fixes the order of the
  // list too.
  EXPECT_EQ(memberPictureFolders(profiles_),
            (std::vector<fs::path>{root_ / "home/jane/Pictures", root_ / "shared"}));
  EXPECT_TRUE(memberPictureFolders((root_ / "nowhere").string()).empty());
}

TEST_F(ConfinedPathTest, MemberPictureOnlyBelowPicturesFoldersAndNeverHidden) {
  struct Case {
    const char* path;      // relative to the temp root
    const char* expected;  // relative to the temp root; nullptr: refused
  };
  const Case cases[] = {
      {"home/jane/Pictures/a.jpg", "home/jane/Pictures/a.jpg"},
      {"home/jane/Pictures/trip/b.PNG", "home/jane/Pictures/trip/b.PNG"},
      {"home/jane/Pictures/same.jpg", "home/jane/Pictures/trip/b.PNG"},
      {"home/jane/Pictures/trip/../a.jpg", "home/jane/Pictures/a.jpg"},
      {"home/bob/Pictures/e.gif", "shared/e.gif"},
      {"shared/e.gif", "shared/e.gif"},  // the same file by its own name
      {"home/jane/Pictures/.trash/c.jpg", nullptr},
      {"home/jane/Pictures/hid.jpg", nullptr},
      {"home/jane/Pictures/doc.jpg", nullptr},
      {"home/jane/Pictures/../Documents/bank.jpg", nullptr},
      {"home/jane/Documents/bank.jpg", nullptr},
      {"home/jane/.cache/d.jpg", nullptr},
      {"home/jane/Pictures/notes.txt", nullptr},
      {"home/jane/Pictures/trip", nullptr},
      {"home/jane/Pictures/missing.jpg", nullptr},
      {"home/.admin/Pictures/f.jpg", nullptr},
      {"home/noPictures/g.jpg", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto found = memberPicture(root_ / c.path, profiles_);
    if (c.expected == nullptr) {
      // The streamed text is evaluated only when the check fails, which is when found holds a
      // value.
      EXPECT_FALSE(found.has_value()) << found->string();
    } else {
      ASSERT_TRUE(found.has_value());
      // The result is the resolved path, not the one asked for: same.jpg comes back as trip/b.PNG.
      EXPECT_EQ(*found, root_ / c.expected);
    }
  }
}

TEST_F(ConfinedPathTest, FileInsideResolvesBeforeItCompares) {
  // The second root does not exist; it must neither match nor spoil the search in the first.
  const std::vector<fs::path> roots = {root_ / "home/jane/Documents", root_ / "missing"};
  EXPECT_EQ(fileInside(root_ / "home/jane/Pictures/doc.jpg", roots), root_ / "home/jane/Documents/bank.jpg");
  EXPECT_FALSE(fileInside(root_ / "home/jane/Documents/../Pictures/a.jpg", roots));
  EXPECT_FALSE(fileInside(root_ / "home/jane/Documents", roots));  // a folder
  EXPECT_FALSE(fileInside(root_ / "home/jane/Pictures/a.jpg", {}));
  EXPECT_FALSE(fileInside("", roots));
  // A root whose name only begins like the file's folder does not hold it.
  EXPECT_FALSE(fileInside(root_ / "home/jane/Pictures/a.jpg", {root_ / "home/jane/Pic"}));
  // Hidden parts count only below the root.
  EXPECT_TRUE(
      fileInside(root_ / "home/jane/.cache/d.jpg", {root_ / "home/jane/.cache"}, HiddenParts::kRefused));
  EXPECT_FALSE(fileInside(root_ / "home/jane/.cache/d.jpg", {root_ / "home/jane"}, HiddenParts::kRefused));
  EXPECT_TRUE(fileInside(root_ / "home/jane/.cache/d.jpg", {root_ / "home/jane"}, HiddenParts::kAllowed));
}

TEST(HiddenPartTest, AnyComponentBeginningWithADot) {
  // The rule is purely textual, so "." and ".." count as hidden too. As memberPicture accepts
  // trip/../a.jpg above, it cannot apply this rule to the path as written.
  const std::pair<const char*, bool> cases[] = {
      {"a/b.jpg", false}, {".a/b", true},   {"a/.b", true},  {"a/../b", true},
      {"./a", true},      {"a.b/c", false}, {"/x/y", false}, {"", false},
  };
  for (const auto& [path, hidden] : cases) EXPECT_EQ(hasHiddenPart(path), hidden) << path;
}

}  // namespace
}  // namespace domivo
