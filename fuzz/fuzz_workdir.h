// A scratch folder for fuzz targets that need the service's files: a fresh folder (removed at exit),
// the application log opened there on /dev/null (a fuzzing run writes millions of lines), and the
// configuration's built-in defaults with the store file inside it. Header only; call workDir() first
// in every run, before anything opens the log or the store.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "applog/app_log.h"
#include "conf/config.h"
#include "odb/store.h"

namespace domivo::fuzzing {

inline const std::filesystem::path& workDir() {
  static const std::filesystem::path dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/domivo-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const std::filesystem::path made = pattern;
    std::filesystem::create_symlink("/dev/null", made / "log.txt");
    applog::Log::closeForTesting();
    applog::Log(made.string(), "log.txt");
    conf::Config config = conf::defaults();
    config.databaseFile = (made / "domivo.db").string();
    conf::replace(config);
    odb::resetConnectionForTesting();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(workDir(), ec);
    });
    return made;
  }();
  return dir;
}

// Makes workDir() the working directory, for code that writes below it (the uploads). The fuzzer then
// reads its corpus from there too: name corpus folders by absolute paths.
inline void enterWorkDir() {
  static const bool entered = [] {
    std::filesystem::current_path(workDir());
    return true;
  }();
  (void)entered;
}

// Writes bytes to a file of the working directory and answers its path.
inline std::string writeFile(const std::string& name, std::string_view bytes) {
  const std::string path = (workDir() / name).string();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

// Splits the next part off text at separator (the rest when there is none).
inline std::string_view takePart(std::string_view& text, char separator = '\n') {
  const size_t end = text.find(separator);
  std::string_view part = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return part;
}

}  // namespace domivo::fuzzing
