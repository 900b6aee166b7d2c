// A fresh folder for one test or benchmark, removed with everything in it when the object goes.
// Plain C++ (no GoogleTest), so benchmarks and helper processes use it too.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace domivo::testsupport {

class TempDir {
 public:
  // Makes <$TMPDIR or /tmp>/<prefix>-XXXXXX with a name no other folder has. Throws
  // std::runtime_error when the folder cannot be made.
  explicit TempDir(std::string_view prefix = "domivo-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() / name, as text.
  std::string file(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace domivo::testsupport
