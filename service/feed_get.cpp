#include "service/feed_get.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/errors.h"
#include "base/record.h"
#include "base/text.h"
#include "conf/config.h"
#include "domain/calendar/family.h"
#include "domain/store_token.h"
#include "handler/calendar/ical_feed.h"
#include "handler/calendar/ical_zone.h"
#include "handler/setup/feed_token.h"
#include "odb/root_keys.h"
#include "odb/store.h"
#include "records/calendar/event_list_obj.h"
#include "records/root_keys.h"
#include "rpc/http_cache.h"
#include "rpc/http_gzip.h"
#include "service/picture_get.h"

namespace domivo::service {
namespace {

constexpr std::string_view kPrefix = "/ical/";
constexpr std::string_view kSuffix = ".ics";
constexpr std::string_view kFamilyFeed = "family";
constexpr char kContentType[] = "text/calendar; charset=utf-8";
// Clients may keep the document but must ask again each time; the ETag makes asking cheap.
constexpr char kCacheControl[] = "private, no-cache";

struct FeedPath {
  std::string token;
  std::string name;  // the file name without ".ics", %xx-decoded
};

std::optional<FeedPath> parsePath(std::string_view target) {
  if (const size_t query = target.find('?'); query != std::string_view::npos)
    target = target.substr(0, query);
  target.remove_prefix(kPrefix.size());
  const size_t slash = target.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view token = target.substr(0, slash);
  const std::string_view file = target.substr(slash + 1);
  if (file.size() <= kSuffix.size() || !file.ends_with(kSuffix) || file.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  return FeedPath{std::string(token), decodePercent(file.substr(0, file.size() - kSuffix.size()))};
}

// One built document and what it was built from.
struct BuiltFeed {
  uint64_t generation = 0;
  int today = 0;  // YYYYMMDD
  std::string body;
  std::string gzipped;  // made on the first request that accepts it
  std::string etag;
  long long lastModified = 0;
};

// Documents by feed ("" the family's, else the lower-cased member name). Guarded by odb::storeMutex().
std::map<std::string, BuiltFeed>& feedCache() REQUIRES(odb::storeMutex()) {
  static std::map<std::string, BuiltFeed> cache;
  return cache;
}

// The time of the store's last commit: the newer of the store file's and its write-ahead log's
// modification times (a commit writes the log; a checkpoint, the file). Now when neither can be read.
long long storeWrittenAt() {
  const std::string file = conf::get(&conf::Config::databaseFile);
  long long newest = -1;
  for (const std::string& path : {file, file + "-wal"}) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) newest = std::max<long long>(newest, st.st_mtim.tv_sec);
  }
  return newest >= 0 ? newest : static_cast<long long>(clock::now());
}

// An HTTP date ("Tue, 15 Dec 2026 04:00:29 GMT") as seconds since 1970, or -1.
long long parseHttpDate(const std::string& text) {
  std::tm tm{};
  const char* end = ::strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  if (end == nullptr) return -1;
  return static_cast<long long>(::timegm(&tm));
}

rpc::HttpReply bare(int status) { return rpc::HttpReply{status, "", kContentType, false, {}}; }

// The kept document of the feed, built anew when a record or the day changed since.
BuiltFeed& currentFeed(const std::optional<std::string>& member) REQUIRES(odb::storeMutex()) {
  const std::tm now = clock::localTime(clock::now());
  const int today = (now.tm_year + 1900) * 10000 + (now.tm_mon + 1) * 100 + now.tm_mday;
  BuiltFeed& kept = feedCache()[member ? lowerAscii(*member) : std::string()];
  const uint64_t generation = Record::changeGeneration();
  if (!kept.etag.empty() && kept.generation == generation && kept.today == today) return kept;

  handler::calendar::FeedRequest request;
  request.member = member;
  request.year = now.tm_year + 1900;
  request.month = now.tm_mon + 1;
  static const std::string zone = handler::calendar::systemZoneName();
  request.zone = zone;
  const long long written = storeWrittenAt();
  request.stamp = static_cast<double>(written);
  auto root = odb::storeRoot();
  records::EventListPtr events;
  if (root->has_key(records::kEvents)) events = root->getItem(records::kEvents).as<records::EventListObj>();
  std::string body = handler::calendar::buildIcalFeed(events.get(), request);
  // Building never changes a record, so the generation read before it still describes the result.
  std::string etag = rpc::entityTag(body);
  if (etag != kept.etag) {
    // HTTP dates count whole seconds: a change within the second of the one before still moves
    // Last-Modified, so that If-Modified-Since never hides it.
    const bool hadOne = !kept.etag.empty();
    kept.lastModified = hadOne ? std::max(written, kept.lastModified + 1) : written;
    kept.body = std::move(body);
    kept.gzipped.clear();
    kept.etag = std::move(etag);
  }
  kept.generation = generation;
  kept.today = today;
  return kept;
}

}  // namespace

std::optional<rpc::HttpReply> serveFeed(const rpc::HttpRequest& request) {
  if (!std::string_view(request.target).starts_with(kPrefix)) return std::nullopt;
  const std::optional<FeedPath> path = parsePath(request.target);
  try {
    MutexLock lock(odb::storeMutex());
    // The token is compared before anything else is looked at, and for every path alike.
    const bool allowed = handler::setup::feedTokenMatches(path ? path->token : std::string_view());
    if (!allowed || !path) return bare(404);
    std::optional<std::string> member;
    if (path->name != kFamilyFeed) {
      member = domain::calendar::familyMemberNamed(domain::StoreToken::takenHere(), path->name);
      if (!member) return bare(404);
    }
    BuiltFeed& feed = currentFeed(member);

    rpc::HttpReply reply = bare(200);
    reply.headers = {{"ETag", feed.etag},
                     {"Last-Modified", clock::httpDate(static_cast<double>(feed.lastModified))},
                     {"Cache-Control", kCacheControl},
                     {"Vary", "Accept-Encoding"}};
    const std::string ifNoneMatch = request.header("If-None-Match");
    const std::string ifModifiedSince = request.header("If-Modified-Since");
    bool unchanged = false;
    if (!ifNoneMatch.empty()) {
      unchanged = rpc::ifNoneMatchNames(ifNoneMatch, feed.etag);
    } else if (!ifModifiedSince.empty()) {
      const long long since = parseHttpDate(ifModifiedSince);
      unchanged = since >= 0 && feed.lastModified <= since;
    }
    if (unchanged) {
      reply.status = 304;
      return reply;
    }
    if (rpc::acceptsGzip(request.header("Accept-Encoding"))) {
      if (feed.gzipped.empty()) feed.gzipped = rpc::gzip(feed.body);
      reply.body = feed.gzipped;
      reply.headers.emplace_back("Content-Encoding", "gzip");
    } else {
      reply.body = feed.body;
    }
    return reply;
  } catch (const std::exception&) {
    return bare(500);
  }
}

void clearFeedCacheForTesting() {
  MutexLock lock(odb::storeMutex());
  feedCache().clear();
}

}  // namespace domivo::service
