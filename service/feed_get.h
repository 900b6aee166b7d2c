// The family's calendar as a subscribable iCalendar feed: GET /ical/<token>/family.ics and
// GET /ical/<token>/<member>.ics on the request server.
#pragma once

#include <optional>

#include "rpc/http_server.h"

namespace domivo::service {

// The answer to a GET under "/ical/", or nothing when the path is not a feed route.
std::optional<rpc::HttpReply> serveFeed(const rpc::HttpRequest& request);

}  // namespace domivo::service
