#include "service/picture_get.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/clock.h"
#include "base/text.h"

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

constexpr std::array<std::string_view, 4> kPictureExtensions = {".jpg", ".jpeg", ".gif", ".png"};

std::string baseFor(const PictureRoute& route, const conf::Config& config) {
  if (route.picturesOnly) return config.profilesDir;
  return config.defaultImageDir + "images";
}

bool isPictureName(const fs::path& path) {
  const std::string ext = lowerAscii(path.extension().string());
  return std::find(kPictureExtensions.begin(), kPictureExtensions.end(), ext) != kPictureExtensions.end();
}

// Whether path equals base or lies below it, comparing whole components of normalised paths.
bool isWithin(const fs::path& path, const fs::path& base) {
  auto [baseEnd, pathIt] = std::mismatch(base.begin(), base.end(), path.begin(), path.end());
  // A trailing separator of base shows up as an empty last component.
  return baseEnd == base.end() || (std::next(baseEnd) == base.end() && baseEnd->empty());
}

// Whether a component of path names a hidden entry (or "." or "..").
bool hasHiddenPart(const fs::path& path) {
  for (const fs::path& part : path) {
    if (part.native().starts_with('.')) return true;
  }
  return false;
}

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
  if (route->decoding == Decoding::kPercent) rest = decodePercent(rest);
  if (rest.empty() || rest.find('\0') != std::string::npos) return std::nullopt;

  std::error_code ec;
  const fs::path base = fs::canonical(baseFor(*route, config), ec);
  if (ec) return std::nullopt;

  // The name is joined as text, so a leading "/" in rest cannot make it absolute.
  const fs::path requested = fs::path(base.string() + "/" + rest);
  for (const fs::path& part : fs::path(rest)) {
    if (part == "..") return std::nullopt;
  }
  const fs::path resolved = fs::canonical(requested, ec);
  if (ec || !isWithin(resolved, base)) return std::nullopt;
  if (!fs::is_regular_file(resolved, ec) || ec) return std::nullopt;
  if (route->picturesOnly && !(isPictureName(requested) && isPictureName(resolved))) return std::nullopt;
  // Hidden entries of the members' homes (.ssh, .cache, a browser's profile) are never pictures to
  // show, also when a link leads into one.
  if (route->picturesOnly && (hasHiddenPart(rest) || hasHiddenPart(resolved.lexically_relative(base)))) {
    return std::nullopt;
  }
  return resolved;
}

PictureReply servePicture(std::string_view target, const conf::Config& config) {
  PictureReply reply;
  std::optional<fs::path> path = resolvePicturePath(target, config);
  if (!path) return reply;
  auto in = std::make_shared<std::ifstream>(*path, std::ios::binary);
  if (!*in) return reply;
  reply.status = 200;
  reply.raw = "HTTP/1.0 200 OK\r\nDate: " + clock::httpDate(clock::now()) + "\r\n\r\n";
  reply.file = std::move(in);
  return reply;
}

}  // namespace domivo::service
