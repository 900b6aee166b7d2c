// domivo_pack: appends a module package holding the given files to an executable.
//
//   domivo_pack [--override-path N] <executable> [<unit name>=<file>]...
//
// A package already at the end of the executable is replaced, so packing twice gives the same file.
// Entries are stored in ascending byte order of their names. The executable is rewritten through a
// temporary file beside it and renamed into place with its permissions kept.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/packer.h"

namespace {

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int usage() {
  std::fprintf(stderr, "usage: domivo_pack [--override-path N] <executable> [<unit name>=<file>]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t overridePath = 1;
  int i = 1;
  if (i + 1 < argc && std::string(argv[i]) == "--override-path") {
    overridePath = static_cast<int32_t>(std::strtol(argv[i + 1], nullptr, 10));
    i += 2;
  }
  if (i >= argc) return usage();
  const std::string executable = argv[i++];

  std::vector<domivo::host::PackageEntry> entries;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) return usage();
    domivo::host::PackageEntry entry;
    entry.name = arg.substr(0, eq);
    if (!readFile(arg.substr(eq + 1), entry.bytes)) {
      std::fprintf(stderr, "domivo_pack: cannot read %s\n", arg.substr(eq + 1).c_str());
      return 1;
    }
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });

  std::string image;
  struct stat info {};
  if (!readFile(executable, image) || ::stat(executable.c_str(), &info) != 0) {
    std::fprintf(stderr, "domivo_pack: cannot read %s\n", executable.c_str());
    return 1;
  }
  image.resize(image.size() - domivo::host::packageLengthAtEnd(image));
  try {
    image += domivo::host::buildPackage(entries, overridePath);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "domivo_pack: %s\n", e.what());
    return 1;
  }

  const std::string temporary = executable + ".pack-tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "domivo_pack: cannot write %s\n", temporary.c_str());
      std::filesystem::remove(temporary);
      return 1;
    }
  }
  if (::chmod(temporary.c_str(), info.st_mode & 07777) != 0 ||
      std::rename(temporary.c_str(), executable.c_str()) != 0) {
    std::fprintf(stderr, "domivo_pack: cannot replace %s\n", executable.c_str());
    std::filesystem::remove(temporary);
    return 1;
  }
  return 0;
}
