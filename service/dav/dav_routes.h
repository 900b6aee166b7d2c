// The calendar and address book sync routes on the request server (CalDAV, CardDAV), for the phones'
// and computers' own apps. Address space:
//   /.well-known/caldav, /.well-known/carddav  301 to the signed-in member's principal (to /dav/ when
//                                              the request carries no valid credentials: a PROPFIND
//                                              there, signed in, names the principal)
//   /  and  /dav/                              the context root (PROPFIND, OPTIONS only; "/" keeps its
//                                              other methods for the pages and XML-RPC)
//   /dav/principals/<member>/                  a member's principal
//   /dav/calendars/                            the calendar home, shared by the family
//   /dav/calendars/family/                     the "Family" calendar (family_calendar.h)
//   /dav/calendars/family/<uid>.ics            one entry
//   /dav/addressbooks/<member>/                the member's own address book home
// Every request but OPTIONS is signed in with HTTP Basic (dav_auth.h): none or a wrong one gets 401
// with the challenge, a throttled address 429; each refusal writes a line naming the address and the
// user (never the password), the same line at most once a minute. A member's password opens only that
// member's principal and address book home (another's answers 403).
//
// Served: PROPFIND (Depth 0 and 1; infinity is taken as 1), GET and HEAD of entries, the REPORTs
// calendar-multiget, calendar-query (comp-filter with time-range; calendar-data with CALDAV:expand
// gives each instance in the range on its own, in UTC) and sync-collection (a client with
// the current token gets no changes; any other token gets 403 valid-sync-token, after which a client
// syncs in full). Changes run the calendar handler's own operations through the dispatcher, so they
// plan, apply and notify as a page's change does, all in one commit (one odb::WriteScope around them):
//   - DELETE of an entry (If-Match honoured): a resource of one dated day cancels that day, any other
//     deletes the entry (DeleteEvent);
//   - PUT of one appointment (event_reader.h says what is refused, with which precondition): a new
//     resource becomes a new appointment of the signed-in member and of the family members among its
//     attendees (SaveEvent), and keeps the name and UID the client gave it (records/setup/
//     sync_names.h); a changed one keeps its members, comments and the rest the pages keep, moves to
//     another day with MoveEvent and is saved with SaveEvent. If-Match and If-None-Match: * are
//     honoured; only appointments are changed so far (a repeating kind's resource is refused).
// Other writes answer 403 with DAV:need-privileges.

// Replies ask the server to keep the connection open (HTTP/1.1 persistent connections).
//
// Thread rule: serve() runs on the request server's thread and takes odb::storeMutex() itself for the
// whole answer.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "base/value.h"
#include "rpc/http_server.h"

namespace domivo::service::dav {

class DavAuth;

class DavRoutes {
 public:
  // The request server's dispatcher, requestHandler(objName, methodName, args): a change from a client
  // runs the very operation a page would call, with its commit and its change notices. Called with
  // odb::storeMutex() held.
  using Dispatch = std::function<Value(const Value& objName, const Value& methodName, const Value& args)>;

  explicit DavRoutes(Dispatch dispatch);
  ~DavRoutes();
  DavRoutes(const DavRoutes&) = delete;
  DavRoutes& operator=(const DavRoutes&) = delete;

  // Whether the request is one of the sync routes (by method and path alone).
  static bool isDavRequest(const rpc::HttpRequest& request);

  // The answer to a sync request, or nothing when isDavRequest() says it is none.
  std::optional<rpc::HttpReply> serve(const rpc::HttpRequest& request);

 private:
  struct State;
  std::unique_ptr<State> state_;  // the sign-in check and the refusal log
};

}  // namespace domivo::service::dav
