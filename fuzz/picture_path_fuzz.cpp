// Feeds arbitrary request paths to the picture routes over a small tree: a member's picture folder
// with a picture, a hidden file, a text file and links that lead out of it, and the images folder.
// Whatever the path, a served file is a regular file inside its route's base once every link is
// resolved, and below "/photoPanel/" a picture with no hidden path component.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/text.h"
#include "fuzz/fuzz_workdir.h"
#include "service/picture_get.h"

namespace fs = std::filesystem;

namespace {

void touch(const fs::path& p) { std::ofstream(p) << "x"; }

const domivo::conf::Config& tree() {
  static const domivo::conf::Config config = [] {
    const fs::path root = domivo::fuzzing::workDir();
    fs::create_directories(root / "home/ann/Pictures/trip/day1");
    fs::create_directories(root / "home/ann/.secret");
    fs::create_directories(root / "ui/images");
    touch(root / "home/ann/Pictures/a.jpg");
    touch(root / "home/ann/Pictures/trip/day1/b.PNG");
    touch(root / "home/ann/Pictures/.hidden.jpg");
    touch(root / "home/ann/.secret/c.jpg");
    touch(root / "home/ann/notes.txt");
    touch(root / "ui/images/w.gif");
    touch(root / "outside.jpg");
    fs::create_symlink(root / "outside.jpg", root / "home/ann/Pictures/out.jpg");
    fs::create_symlink(root, root / "home/ann/Pictures/up");
    fs::create_symlink(root / "outside.jpg", root / "ui/images/out.gif");
    domivo::conf::Config c = domivo::conf::current();
    c.profilesDir = (root / "home").string();
    c.defaultImageDir = (root / "ui").string() + "/";
    return c;
  }();
  return config;
}

bool inside(const fs::path& file, const fs::path& base) {
  const std::string f = fs::weakly_canonical(file).string();
  const std::string b = fs::weakly_canonical(base).string() + "/";
  return f.starts_with(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const domivo::conf::Config& config = tree();
  const std::string_view target(reinterpret_cast<const char*>(data), size);
  const std::optional<fs::path> file = domivo::service::resolvePicturePath(target, config);
  if (file) {
    if (!fs::is_regular_file(*file)) std::abort();
    const fs::path real = fs::canonical(*file);
    if (target.starts_with("/photoPanel/")) {
      if (!inside(real, config.profilesDir)) std::abort();
      const std::string ext = domivo::lowerAscii(real.extension().string());
      if (ext != ".jpg" && ext != ".jpeg" && ext != ".gif" && ext != ".png") std::abort();
      const std::string below = real.string().substr(fs::canonical(config.profilesDir).string().size());
      if (below.find("/.") != std::string::npos) std::abort();
    } else if (!inside(real, fs::path(config.defaultImageDir) / "images")) {
      std::abort();
    }
    if (real.filename() == "outside.jpg") std::abort();
  }
  const domivo::service::PictureReply reply = domivo::service::servePicture(target, config);
  if ((reply.status == 200) != file.has_value() || (reply.status != 200 && reply.status != 403)) std::abort();
  return 0;
}
