#include "handler/screensaver/feeds/feed_fetch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/clock.h"
#include "base/errors.h"
#include "base/text.h"
#include "rpc/http_client.h"

namespace domivo::handler::screensaver::feeds {

std::string fetchText(const std::string& url, const rpc::FetchLimits& limits) {
  std::string scheme = lowerAscii(std::string_view(url).substr(0, url.find(':')));
  if (url.find("://") == std::string::npos || (scheme != "http" && scheme != "https")) {
    throw IOError("not an http or https address: " + url);
  }
  return rpc::httpGetLimited(url, limits);
}

void replaceFile(const std::string& path, std::string_view bytes) {
  // Being in the target's own folder keeps the rename within one file system; the process id keeps
  // two processes from sharing a temporary file.
  std::string temporary = path + ".part" + std::to_string(::getpid());
  {
    // The enclosing block closes the stream before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw IOError("cannot write " + temporary + ": " + std::strerror(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings a write error, such as a full disk, to light while the old file is
    // still in place.
    out.flush();
    if (!out) {
      std::remove(temporary.c_str());
      throw IOError("cannot write " + temporary);
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    // Saved first because std::remove may overwrite errno.
    int err = errno;
    std::remove(temporary.c_str());
    throw IOError("cannot replace " + path + ": " + std::strerror(err));
  }
}

void fetchToFile(const std::string& url, const std::string& path, const rpc::FetchLimits& limits) {
  replaceFile(path, fetchText(url, limits));
}

std::optional<double> fileAgeSeconds(const std::string& path) {
  struct stat st {};
  // Any failure of stat counts as a missing file, not only a path that does not exist.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  double modified = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
  return clock::now() - modified;
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IOError("[Errno 2] No such file or directory: '" + path + "'");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string encodeQueryValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes above 127 positive, so the shift gives a valid index: byte 0xE9
  // becomes "%E9", and a space becomes "%20".
  for (unsigned char c : value) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace domivo::handler::screensaver::feeds
