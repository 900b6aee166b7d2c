// The family's calendar as a subscribable iCalendar feed on the request server:
//   GET /ical/<token>/family.ics     every entry of the family
//   GET /ical/<token>/<member>.ics   the entries of one family member (the name %xx-decoded, letter
//                                    case ignored; a name that is no family member answers 404)
// <token> is the secret of handler/setup/feed_token.h. A wrong or missing token, or any other path
// under "/ical/", answers 404 with no body.
//
// Polling clients: each answer carries an ETag (a digest of the document) and Last-Modified (the time
// the store file was last written, i.e. its last commit; the document's DTSTAMP says the same). A
// matching If-None-Match, or without one an If-Modified-Since not before Last-Modified, answers 304
// with no body. The body is gzip-compressed when Accept-Encoding allows it.
//
// A built document is kept until any record changes (Record::changeGeneration) or the day changes
// (the window and the date script's answers move with "today"), so a poll of an unchanged calendar
// costs a lookup.
//
// Thread rule: runs on the request server's thread; takes odb::storeMutex() itself for the whole answer
// (the token, the records and the kept documents are all read under it).
#pragma once

#include <optional>

#include "rpc/http_server.h"

namespace domivo::service {

// The answer to a GET under "/ical/", or nothing when the path is not a feed route.
std::optional<rpc::HttpReply> serveFeed(const rpc::HttpRequest& request);

// For tests and benchmarks: forgets every kept document.
void clearFeedCacheForTesting();

}  // namespace domivo::service
