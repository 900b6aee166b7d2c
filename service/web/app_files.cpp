#include "service/web/app_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "applog/app_log.h"
#include "base/bundled_files.h"
#include "base/clock.h"
#include "base/text.h"
#include "rpc/http_cache.h"

namespace domivo::service::web {
namespace {

constexpr std::string_view kAppRoot = "/app";
constexpr std::string_view kAppPrefix = "/app/";
constexpr std::string_view kUploadPath = "/app/upload";
constexpr const char* kIndexFile = "index.html";

struct ContentType {
  std::string_view extension;  // with its dot, lower case
  const char* type;
};
// The only files served. Module scripts must come as JavaScript or the browser refuses to run them.
constexpr ContentType kContentTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".json", "application/json"},
    {".webmanifest", "application/manifest+json"},
};

// Body types an upload may not declare: the ones a plain HTML form sends. A form of another site can
// post those without the browser asking first; any other type (text/csv, application/octet-stream,
// the type a browser gives a .csv file, or none) comes from a script, which the origin check covers.
// A multipart body is not the file's bytes either.
constexpr std::string_view kFormTypes[] = {"text/plain", "application/x-www-form-urlencoded",
                                           "multipart/form-data"};

std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

bool plainNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

// The headers of every reply under /app/.
void addAppHeaders(rpc::HttpReply& reply) {
  reply.headers.emplace_back("Content-Security-Policy", kContentSecurityPolicy);
  reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
  reply.headers.emplace_back("Referrer-Policy", "no-referrer");
}

rpc::HttpReply appReply(int status) {
  rpc::HttpReply reply;
  reply.status = status;
  addAppHeaders(reply);
  return reply;
}

rpc::HttpReply textReply(int status, std::string body) {
  rpc::HttpReply reply = appReply(status);
  reply.contentType = "text/plain; charset=utf-8";
  reply.body = std::move(body);
  return reply;
}

rpc::HttpReply serveFile(std::string_view target, const rpc::HttpRequest& request) {
  std::optional<std::string> path = appFilePath(target);
  if (!path) return appReply(404);
  std::optional<std::string> bytes = runtime::bundledFile(runtime::bundledUnitName("web/" + *path));
  if (!bytes) return appReply(404);

  rpc::HttpReply reply = appReply(200);
  const std::string tag = rpc::entityTag(*bytes);
  reply.headers.emplace_back("Cache-Control", "no-cache");
  reply.headers.emplace_back("ETag", tag);
  const std::string ifNoneMatch = request.header("If-None-Match");
  if (!ifNoneMatch.empty() && rpc::ifNoneMatchNames(ifNoneMatch, tag)) {
    reply.status = 304;
    return reply;
  }
  reply.contentType = appContentType(*path);
  reply.body = std::move(*bytes);
  return reply;
}

// Whether a request that names its origin comes from the page's own ("Origin: http://host:port" with
// "Host: host:port"). Requests without an Origin header (not from a browser page) pass.
bool sameOriginOrNone(const rpc::HttpRequest& request) {
  const std::string origin = request.header("Origin");
  if (origin.empty()) return true;
  const size_t scheme = origin.find("://");
  if (scheme == std::string::npos) return false;  // "null": a sandboxed or opaque origin
  const std::string host = request.header("Host");
  return !host.empty() && lowerAscii(std::string_view(origin).substr(scheme + 3)) == lowerAscii(trim(host));
}

bool acceptedUploadType(const std::string& contentType) {
  const std::string type = lowerAscii(trim(std::string_view(contentType).substr(0, contentType.find(';'))));
  for (std::string_view form : kFormTypes) {
    if (type == form) return false;
  }
  return true;
}

void logLine(const std::string& line) {
  try {
    applog::Log().write(line);
  } catch (const std::exception&) {
  }
}

// The upload folder, made (0700) when it is missing. False when there is no directory there.
bool ensureUploadFolder() {
  if (::mkdir(kUploadFolder, 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  return ::lstat(kUploadFolder, &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes bytes to a new file under the upload folder; answers its path, or "" (and logs why) on failure.
std::string storeUpload(const std::string& bytes) {
  if (sodium_init() < 0) {
    logLine("error :   upload: the random source could not be initialised");
    return "";
  }
  unsigned char random[16];
  randombytes_buf(random, sizeof random);
  char hex[2 * sizeof random + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  const std::string path = std::string(kUploadFolder) + "/" + hex + ".csv";

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    logLine("error :   upload: cannot create " + path + ": " + std::strerror(errno));
    return "";
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool closed = ::close(fd) == 0;
  if (done != bytes.size() || !closed) {
    logLine("error :   upload: cannot write " + path + ": " + std::strerror(errno));
    ::unlink(path.c_str());
    return "";
  }
  return path;
}

}  // namespace

std::optional<std::string> appFilePath(std::string_view target) {
  std::string_view path = pathOf(target);
  if (path.substr(0, kAppPrefix.size()) != kAppPrefix) return std::nullopt;
  path.remove_prefix(kAppPrefix.size());
  if (path.empty()) return std::string(kIndexFile);
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    const std::string_view name =
        path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    // No empty component ("a//b", a trailing "/"), nothing hidden (".", "..", ".git"), nothing that
    // would need decoding or could mean something else to the file system.
    if (name.empty() || name.front() == '.') return std::nullopt;
    for (char c : name) {
      if (!plainNameChar(c)) return std::nullopt;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (appContentType(path).empty()) return std::nullopt;
  return std::string(path);
}

std::string appContentType(std::string_view fileName) {
  const size_t slash = fileName.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  const std::string extension = lowerAscii(base.substr(dot));
  for (const ContentType& known : kContentTypes) {
    if (extension == known.extension) return known.type;
  }
  return "";
}

std::optional<rpc::HttpReply> serveAppFile(const rpc::HttpRequest& request) {
  const std::string_view path = pathOf(request.target);
  const bool isRoot = path == kAppRoot;
  if (!isRoot && path.substr(0, kAppPrefix.size()) != kAppPrefix) return std::nullopt;
  if (request.method != "GET") {
    rpc::HttpReply reply = appReply(405);
    reply.headers.emplace_back("Allow", path == kUploadPath ? "POST" : "GET");
    return reply;
  }
  if (isRoot) {
    rpc::HttpReply reply = appReply(301);
    reply.headers.emplace_back("Location", std::string(kAppPrefix));
    return reply;
  }
  return serveFile(request.target, request);
}

std::optional<rpc::HttpReply> serveUpload(const rpc::HttpRequest& request) {
  if (request.method != "POST" || pathOf(request.target) != kUploadPath) return std::nullopt;
  if (!sameOriginOrNone(request)) return textReply(403, "uploads come from the app's own pages\n");
  if (request.body.size() > kMaxUploadBytes) return textReply(413, "a contact file may hold at most 5 MiB\n");
  if (!acceptedUploadType(request.header("Content-Type"))) {
    return textReply(415, "send the file's own bytes, as text/csv or application/octet-stream\n");
  }
  if (!ensureUploadFolder()) {
    logLine(std::string("error :   upload: the folder ") + kUploadFolder + " cannot be made");
    return textReply(500, "");
  }
  removeOldFiles(kUploadFolder, clock::now(), kUploadLifetimeSeconds);
  std::string stored = storeUpload(request.body);
  if (stored.empty()) return textReply(500, "");
  return textReply(200, std::move(stored));
}

int removeOldFiles(const std::string& folder, double now, double maxAgeSeconds) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return 0;
  std::vector<std::string> old;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string path = folder + "/" + entry->d_name;
    struct stat st {};
    if (entry->d_name[0] == '.' && (entry->d_name[1] == '\0' || std::strcmp(entry->d_name, "..") == 0))
      continue;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - static_cast<double>(st.st_mtime) > maxAgeSeconds) old.push_back(path);
  }
  int removed = 0;
  for (const std::string& path : old) {
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace domivo::service::web
