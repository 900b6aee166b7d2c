/*
 * Answers a GET for a picture file. servePicture has resolvePicturePath turn the request path into
 * a file, then opens it and hands back the open stream with a ready-made HTTP/1.0 header. The
 * resolver matches the path against a table of prefixes, decodes it where the route says so, and
 * refuses bad names as text before memberPicture or fileInside judges the joined path. Nothing is
 * kept between calls.
 */
#include "service/picture_get.h"

#include <array>
#include <fstream>
#include <iterator>

#include "base/clock.h"
#include "base/confined_path.h"

namespace domivo::service {
namespace fs = std::filesystem;
namespace {

enum class Decoding { kPercent, kNone };

struct PictureRoute {
  std::string_view prefix;
  Decoding decoding;
  bool picturesOnly;
};

constexpr std::array<PictureRoute, 3> kRoutes = {{
    {"/photoPanel/", Decoding::kPercent, true},
    {"/userImg/", Decoding::kNone, false},
    {"/weatherImg/", Decoding::kNone, false},
}};

// The image base of the routes that are not the profiles directory's.
std::string imageBase(const conf::Config& config) { return config.defaultImageDir + "images"; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string decodePercent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" gives 4 * 16 + 1 = 65, "A", while a trailing
    // "%4" is copied as it stands. Output is not scanned again, so "%2541" ends as "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hexDigit(text[i + 1]);
      int lo = hexDigit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::optional<fs::path> resolvePicturePath(std::string_view target, const conf::Config& config) {
  const PictureRoute* route = nullptr;
  for (const PictureRoute& candidate : kRoutes) {
    if (target.substr(0, candidate.prefix.size()) == candidate.prefix) {
      route = &candidate;
      break;
    }
  }
  if (route == nullptr) return std::nullopt;

  std::string rest(target.substr(route->prefix.size()));
  // Decoding comes before the checks below, so "%2e%2e" is refused as ".." and "%00" as a NUL
  // byte.
  if (route->decoding == Decoding::kPercent) rest = decodePercent(rest);
  // A NUL would end the name early once it reaches the system as a C string.
  if (rest.empty() || rest.find('\0') != std::string::npos) return std::nullopt;
  for (const fs::path& part : fs::path(rest)) {
    if (part == "..") return std::nullopt;
  }
  // The name is joined as text, so a leading "/" in rest cannot make it absolute.
  if (route->picturesOnly) {
    // Home folders hold more than pictures: no hidden name even where it would resolve inside.
    if (hasHiddenPart(fs::path(rest))) return std::nullopt;
    return memberPicture(fs::path(config.profilesDir + "/" + rest), config.profilesDir);
  }
  const std::string base = imageBase(config);
  return fileInside(fs::path(base + "/" + rest), {fs::path(base)});
}

PictureReply servePicture(std::string_view target, const conf::Config& config) {
  PictureReply reply;
  std::optional<fs::path> path = resolvePicturePath(target, config);
  if (!path) return reply;
  auto in = std::make_shared<std::ifstream>(*path, std::ios::binary);
  // The reply keeps its default 403 until the open succeeds, so a file that disappears after being
  // resolved is refused too.
  if (!*in) return reply;
  reply.status = 200;
  reply.raw = "HTTP/1.0 200 OK\r\nDate: " + clock::httpDate(clock::now()) + "\r\n\r\n";
  reply.file = std::move(in);
  return reply;
}

}  // namespace domivo::service
