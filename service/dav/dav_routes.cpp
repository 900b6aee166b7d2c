/*
 * Takes an HTTP request for the sync routes from recognition to reply. serve() answers OPTIONS
 * first, with neither lock nor sign-in, and does the rest under odb::storeMutex(): DavAuth checks
 * the credentials, a well-known path is redirected whatever the outcome, and a request without a
 * member is logged and refused. Only a signed-in member's request reaches Request, which does the
 * actual work. State keeps the dispatcher, sign-in check and refusal log alive between requests.
 */
#include "service/dav/dav_routes.h"

#include <exception>
#include <string>
#include <string_view>

#include "base/mutex.h"
#include "domain/store_token.h"
#include "odb/store.h"
#include "service/dav/dav_auth.h"
#include "service/dav/dav_request.h"
#include "service/web/refusal_log.h"

namespace domivo::service::dav {

using namespace detail;

namespace {

constexpr std::string_view kWellKnownCalDav = "/.well-known/caldav";
constexpr std::string_view kWellKnownCardDav = "/.well-known/carddav";
// The charset parameter asks clients to encode the user name and password as UTF-8.
constexpr char kChallenge[] = "Basic realm=\"Domivo family sync\", charset=\"UTF-8\"";
constexpr char kDavHeader[] = "1, 3, calendar-access, addressbook";
constexpr char kRefusedPrefix[] = "info : DAV ; sign-in refused ; ";

}  // namespace

struct DavRoutes::State {
  explicit State(Dispatch d) : dispatch(std::move(d)) {}
  Dispatch dispatch;
  DavAuth auth;
  web::RefusalLog log{web::appLogSink()};
};

DavRoutes::DavRoutes(Dispatch dispatch) : state_(std::make_unique<State>(std::move(dispatch))) {}
// Defined here because destroying the unique_ptr needs State's full definition, which the header
// only declares.
DavRoutes::~DavRoutes() = default;

bool DavRoutes::isDavRequest(const rpc::HttpRequest& request) {
  const std::string path = pathOf(request.target);
  const std::string_view p(path);
  if (p.starts_with(kDavRoot) || p == "/dav") return true;
  for (std::string_view known : {kWellKnownCalDav, kWellKnownCardDav}) {
    // Allows exactly one trailing slash: "/.well-known/caldav/" matches, while
    // "/.well-known/caldav/x" and "/.well-known/caldavs" do not.
    if (p == known || (p.size() == known.size() + 1 && p.starts_with(known) && p.back() == '/')) return true;
  }
  const std::string& m = request.method;
  return p == "/" && (m == "PROPFIND" || m == "REPORT" || m == "OPTIONS");
}

std::optional<rpc::HttpReply> DavRoutes::serve(const rpc::HttpRequest& request) {
  if (!isDavRequest(request)) return std::nullopt;
  if (request.method == "OPTIONS") {
    rpc::HttpReply reply = answer(200, "", "text/plain");
    reply.headers = {{"DAV", kDavHeader}, {"Allow", kAllow}};
    return reply;
  }
  try {
    // Taken before the store token and held until the reply is built, since Request keeps a
    // reference to the shared calendar.
    MutexLock lock(odb::storeMutex());
    const domain::StoreToken store = domain::StoreToken::takenHere();
    const AuthResult who = state_->auth.check(store, request);
    const std::string path = pathOf(request.target);
    if (std::string_view(path).starts_with("/.well-known/")) {
      rpc::HttpReply reply = answer(301, "", "text/plain");
      reply.headers.emplace_back("Location", who.kind == AuthResult::Kind::kMember ? principalHref(who.member)
                                                                                   : std::string(kDavRoot));
      return reply;
    }
    if (who.kind != AuthResult::Kind::kMember) {
      const bool throttled = who.kind == AuthResult::Kind::kThrottled;
      const char* why = who.kind == AuthResult::Kind::kMissing ? "no credentials"
                        : throttled                            ? "too many failures, not checked"
                                                               : "wrong user or password";
      // The peer and user texts come from outside, so both are made printable before they enter
      // the log line.
      state_->log.write(kRefusedPrefix + web::printableForLog(request.peer) + " ; user \"" +
                        web::printableForLog(who.user) + "\" ; " + why);
      rpc::HttpReply reply = answer(throttled ? 429 : 401, "", "text/plain");
      if (throttled) {
        reply.headers.emplace_back("Retry-After", std::to_string(who.retryAfter.count()));
      } else {
        // A 401 must carry the challenge for a client to offer credentials; a throttled client is
        // told when to retry instead.
        reply.headers.emplace_back("WWW-Authenticate", kChallenge);
      }
      return reply;
    }
    Request one(request, who.member, state_->dispatch);
    rpc::HttpReply reply = one.serve();
    reply.headers.emplace_back("DAV", kDavHeader);
    return reply;
  } catch (const std::exception&) {
    return answer(500, "", "text/plain");
  }
}

}  // namespace domivo::service::dav
