#include "service/picture_get.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/clock.h"
#include "testing/temp_dir.h"

namespace domivo::service {
namespace {
namespace fs = std::filesystem;

const std::string kGif("GIF89a\x00\x01", 8);  // binary, with a NUL byte

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A temporary tree:
//   ui/images/a.gif, ui/images/sub/b.png, ui/images/notes.txt, ui/images/dir/
//   ui/secret.txt                       (next to the image base, not inside it)
//   home/jane/My Documents/p.jpg, home/jane/My Documents/letter.doc, home/jane/.ssh/id (no picture)
//   home/jane/Pictures/My Trip/p.jpg, home/jane/Pictures/UPPER.JPEG, home/jane/Pictures/.old/q.jpg
//   home/jane/Pictures/letter.jpg -> ../My Documents/letter.doc   (a picture name leaving Pictures)
//   home/jane/Pictures/back.jpg -> ../My Documents/p.jpg          (a picture leaving Pictures)
//   home/jane/link.jpg -> ../../ui/secret.txt   (a picture name pointing outside the profiles dir)
//   home/jane/.cache/thumb.jpg, home/jane/Pictures/.hidden.png
//   home/jane/Pictures/cached.jpg -> ../.cache/thumb.jpg           (a link into a hidden folder)
//   ui/images/out.gif -> ../secret.txt          (an image name pointing outside its base)
class PictureGetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(root_ / "ui/images/a.gif", kGif);
    writeFile(root_ / "ui/images/sub/b.png", "png");
    writeFile(root_ / "ui/images/notes.txt", "notes");
    fs::create_directories(root_ / "ui/images/dir");
    writeFile(root_ / "ui/secret.txt", "secret");
    writeFile(root_ / "home/jane/My Documents/p.jpg", "jpeg-bytes");
    writeFile(root_ / "home/jane/My Documents/letter.doc", "doc");
    writeFile(root_ / "home/jane/.ssh/id", "key");
    writeFile(root_ / "home/jane/Pictures/UPPER.JPEG", "upper");
    writeFile(root_ / "home/jane/Pictures/My Trip/p.jpg", "trip");
    writeFile(root_ / "home/jane/Pictures/.old/q.jpg", "old");
    fs::create_symlink("../My Documents/letter.doc", root_ / "home/jane/Pictures/letter.jpg");
    fs::create_symlink("../My Documents/p.jpg", root_ / "home/jane/Pictures/back.jpg");
    fs::create_symlink("../../ui/secret.txt", root_ / "home/jane/link.jpg");
    fs::create_symlink("../secret.txt", root_ / "ui/images/out.gif");
    writeFile(root_ / "home/jane/.cache/thumb.jpg", "cached");
    writeFile(root_ / "home/jane/Pictures/.hidden.png", "hidden");
    fs::create_symlink("../.cache/thumb.jpg", root_ / "home/jane/Pictures/cached.jpg");
    config_ = conf::defaults();
    config_.defaultImageDir = (root_ / "ui").string() + "/";
    config_.profilesDir = (root_ / "home").string();
  }
  void TearDown() override { clock::setForTesting({}); }

  testsupport::TempDir tempDir_{"picture-get-test"};
  const fs::path root_ = tempDir_.path();
  conf::Config config_;
};

TEST_F(PictureGetTest, ResolvesOnlyFilesInsideTheirBase) {
  struct Case {
    const char* target;
    const char* expected;  // relative to the temp root; nullptr: refused
  };
  const Case cases[] = {
      {"/userImg/a.gif", "ui/images/a.gif"},
      {"/weatherImg/a.gif", "ui/images/a.gif"},
      {"/userImg/sub/b.png", "ui/images/sub/b.png"},
      {"/userImg/notes.txt", "ui/images/notes.txt"},   // any file type below the image base
      {"/userImg//sub/b.png", "ui/images/sub/b.png"},  // a leading "/" does not make it absolute
      {"/photoPanel/jane/Pictures/My%20Trip/p.jpg", "home/jane/Pictures/My Trip/p.jpg"},
      {"/photoPanel/jane%2FPictures%2FMy%20Trip%2Fp.jpg", "home/jane/Pictures/My Trip/p.jpg"},
      {"/photoPanel/jane/Pictures/UPPER.JPEG", "home/jane/Pictures/UPPER.JPEG"},
      {"/userImg/My%20Documents/p.jpg", nullptr},  // no decoding under /userImg/
      {"/userImg/../secret.txt", nullptr},
      {"/userImg/../../ui/secret.txt", nullptr},
      {"/userImg/sub/../a.gif", nullptr},  // ".." is refused even when it stays inside
      {"/userImg/out.gif", nullptr},       // symbolic link leaving the base
      {"/userImg/dir", nullptr},           // a directory
      {"/userImg/", nullptr},
      {"/userImg/missing.gif", nullptr},
      {"/photoPanel/jane/%2e%2e/%2e%2e/ui/images/a.gif", nullptr},
      {"/photoPanel/jane/My%20Documents/letter.doc", nullptr},  // not a picture
      {"/photoPanel/jane/My%20Documents/p.jpg", nullptr},       // a picture, but not in Pictures
      {"/photoPanel/jane/Pictures/../My%20Documents/p.jpg", nullptr},
      {"/photoPanel/jane/Pictures/%2e%2e/My%20Documents/p.jpg", nullptr},
      {"/photoPanel/jane/Pictures/letter.jpg", nullptr},  // picture name, but a document
      {"/photoPanel/jane/Pictures/back.jpg", nullptr},    // leads out of Pictures
      {"/photoPanel/jane/Pictures/.old/q.jpg", nullptr},  // hidden
      {"/photoPanel/jane/Pictures/%2Eold/q.jpg", nullptr},
      {"/photoPanel/jane/./Pictures/UPPER.JPEG", nullptr},
      {"/photoPanel/jane/.ssh/id", nullptr},
      {"/photoPanel/jane/link.jpg", nullptr},          // picture name, but resolves outside
      {"/photoPanel/jane/.cache/thumb.jpg", nullptr},  // hidden entries are never served
      {"/photoPanel/jane/%2Ecache/thumb.jpg", nullptr},
      {"/photoPanel/jane/Pictures/.hidden.png", nullptr},
      {"/photoPanel/jane/Pictures/cached.jpg", nullptr},  // a link into a hidden folder
      {"/photoPanel/jane/Pictures/UPPER.JPEG%00.jpg", nullptr},
      {"/index.html", nullptr},
      {"/userImga.gif", nullptr},
      {"/UserImg/a.gif", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto resolved = resolvePicturePath(c.target, config_);
    if (c.expected == nullptr) {
      EXPECT_FALSE(resolved.has_value()) << resolved->string();
    } else {
      ASSERT_TRUE(resolved.has_value());
      EXPECT_EQ(*resolved, fs::canonical(root_ / c.expected));
    }
  }
}

TEST_F(PictureGetTest, MissingBaseDirectoryRefusesEverything) {
  config_.defaultImageDir = (root_ / "nowhere").string() + "/";
  config_.profilesDir = (root_ / "nohome").string();
  EXPECT_FALSE(resolvePicturePath("/userImg/a.gif", config_));
  EXPECT_FALSE(resolvePicturePath("/photoPanel/jane/Pictures/UPPER.JPEG", config_));
}

TEST_F(PictureGetTest, ReplyIsStatusLineDateAndBytes) {
  clock::setForTesting([] { return 1000000000.0; });  // Sun, 09 Sep 2001 01:46:40 GMT
  PictureReply reply = servePicture("/userImg/a.gif", config_);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.raw, "HTTP/1.0 200 OK\r\nDate: Sun, 09 Sep 2001 01:46:40 GMT\r\n\r\n");
  ASSERT_TRUE(reply.file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*reply.file), std::istreambuf_iterator<char>()), kGif);

  PictureReply refused = servePicture("/userImg/../secret.txt", config_);
  EXPECT_EQ(refused.status, 403);
  EXPECT_TRUE(refused.raw.empty());
  EXPECT_FALSE(refused.file);
}

TEST(DecodePercentTest, DecodesEscapesAndKeepsBrokenOnes) {
  const std::pair<const char*, const char*> cases[] = {
      {"My%20Documents", "My Documents"},
      {"%41%62", "Ab"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz1", "%zz1"},
      {"a+b", "a+b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decodePercent(in), out) << in;
}

}  // namespace
}  // namespace domivo::service
