// Pure pieces of the messaging session: the account address, the allowed senders, the relayed
// request and its reply bodies, and the session unit's two text utilities.
//
// Thread rule: every function here is pure; call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"

namespace domivo::service::messaging {

// The parts of an account address "user@server[/resource]".
struct JabberId {
  std::string user;
  std::string server;
  std::string resource;  // "" when the address has none
};

// Splits jid at "/" (resource: the second piece) and its first piece at "@", which must give exactly
// two pieces; ValueError("Jabber ID given must be in the form user@server.") otherwise.
JabberId splitJid(const std::string& jid);

// The bare address of a full one (everything before the first "/").
std::string bareAddress(std::string_view full);

// Whether the bare address of `from` is one of the comma-separated bare addresses in `allowed`
// (blanks around entries ignored). The node part compares exactly, the domain case-insensitively; an
// empty list allows no one.
bool isAllowedSender(std::string_view from, std::string_view allowed);

// A relayed request read from a chat message body: its method name and the first three parameters
// (handler name, method name, argument); a parameter the call does not have is nothing.
struct RelayedRequest {
  std::string methodName;
  std::optional<Value> handler;
  std::optional<Value> method;
  std::optional<Value> args;
  bool complete() const { return handler && method && args; }
};

// Reads a body. Throws ParseError (the body is not an XML-RPC call) or IndexError (fewer than three
// parameters); `into` then keeps what could be read.
void readRelayedRequest(std::string_view body, RelayedRequest& into);

// The reply body of a "request" relay: one param per element of a list result. A result that is not
// a list is answered as a "webrequest" relay. TypeError when a value cannot be written.
std::string requestReplyBody(const Value& result);
// The reply body of a "webrequest" relay: the whole result as one param.
std::string webrequestReplyBody(const Value& result);

// The text form of a value: maps as "{k: v, ...}", lists as their elements joined by ", " (no
// brackets), anything else as its plain text.
std::string tostr(const Value& x);

// Tokens of text: a character in separators ends the current token (empty tokens are not emitted)
// and, when isSepIncluded, is emitted as a token of its own.
std::vector<std::string> StringTokenizer(std::string_view text, std::string_view separators,
                                         bool isSepIncluded = false);

}  // namespace domivo::service::messaging
