/*
 * Brings a requested path to canonical form first and compares only that form with the roots,
 * which are resolved the same way. memberPicture rebuilds its roots from the profiles directory on
 * each call and passes them to fileInside with hidden parts refused. File system errors count as
 * no match.
 */
#include "base/confined_path.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "base/text.h"

namespace domivo {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 4> kPictureExtensions = {".jpg", ".jpeg", ".gif", ".png"};

// Whether path equals root or lies below it, comparing whole components of resolved paths.
bool isWithin(const fs::path& path, const fs::path& root) {
  // Stops at the first differing component: root /a/b against /a/bc/x stops at b, so the path is
  // not within.
  auto [rootEnd, unused] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return rootEnd == root.end();
}

std::optional<fs::path> resolved(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return out;
}

}  // namespace

bool hasHiddenPart(const fs::path& path) {
  return std::any_of(path.begin(), path.end(), [](const fs::path& part) {
    const std::string name = part.string();
    return !name.empty() && name.front() == '.';
  });
}

bool isPictureFileName(const fs::path& path) {
  const std::string ext = lowerAscii(path.extension().string());
  return std::find(kPictureExtensions.begin(), kPictureExtensions.end(), ext) != kPictureExtensions.end();
}

std::optional<fs::path> fileInside(const fs::path& path, const std::vector<fs::path>& roots,
                                   HiddenParts hidden) {
  // A system call ends a path at the NUL, so the rest of such a name would be ignored.
  if (path.empty() || path.native().find('\0') != std::string::npos) return std::nullopt;
  const std::optional<fs::path> file = resolved(path);
  if (!file) return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(*file, ec) || ec) return std::nullopt;
  for (const fs::path& root : roots) {
    const std::optional<fs::path> base = resolved(root);
    if (!base || !isWithin(*file, *base)) continue;
    // Goes on to the next root, since a nested root may start below the hidden folder and still
    // accept the file.
    if (hidden == HiddenParts::kRefused && hasHiddenPart(file->lexically_relative(*base))) continue;
    return file;
  }
  return std::nullopt;
}

std::vector<fs::path> memberPictureFolders(const std::string& profilesDir) {
  std::vector<fs::path> folders;
  std::error_code ec;
  // A missing directory or a failed step ends the loop, keeping the folders found so far.
  for (fs::directory_iterator it(profilesDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeEc;
    if (name.empty() || name.front() == '.' || !it->is_directory(typeEc)) continue;
    const fs::path pictures = it->path() / "Pictures";
    if (!fs::is_directory(pictures, typeEc)) continue;
    if (std::optional<fs::path> folder = resolved(pictures)) folders.push_back(*folder);
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

std::optional<fs::path> memberPicture(const fs::path& path, const std::string& profilesDir) {
  if (!isPictureFileName(path)) return std::nullopt;
  std::optional<fs::path> file = fileInside(path, memberPictureFolders(profilesDir), HiddenParts::kRefused);
  // A link named a.png may resolve to notes.txt, so the resolved name is tested again.
  if (!file || !isPictureFileName(*file)) return std::nullopt;
  return file;
}

}  // namespace domivo
