/*
 * Holds the text work of a chat relay: it takes addresses apart, matches senders against a list,
 * reads an XML-RPC call out of a message body and encodes the answer. isAllowedSender builds on
 * bareAddress and StringTokenizer, and requestReplyBody hands anything but a list to
 * webrequestReplyBody. The functions share no state, and readRelayedRequest is the one that fills
 * an object of the caller's.
 */
#include "service/messaging/session_text.h"

#include "base/errors.h"
#include "base/text.h"
#include "rpc/xmlrpc.h"

namespace domivo::service::messaging {
namespace {

constexpr const char* kBadJid = "Jabber ID given must be in the form user@server.";
constexpr const char* kReplyHead = "<?xml version='1.0' ?><methodResponse>\n";
constexpr const char* kReplyTail = "</methodResponse>\n";

}  // namespace

// For example, "ann@home/desk/2" gives user "ann", server "home" and resource "desk".
JabberId splitJid(const std::string& jid) {
  JabberId out;
  std::string address = jid;
  if (size_t slash = jid.find('/'); slash != std::string::npos) {
    address = jid.substr(0, slash);
    // The second piece only: a further "/" ends the resource.
    std::string rest = jid.substr(slash + 1);
    out.resource = rest.substr(0, rest.find('/'));
  }
  size_t at = address.find('@');
  // Only the number of "@" signs is checked, so "@home" passes with an empty user.
  if (at == std::string::npos || address.find('@', at + 1) != std::string::npos) throw ValueError(kBadJid);
  out.user = address.substr(0, at);
  out.server = address.substr(at + 1);
  return out;
}

std::string bareAddress(std::string_view full) { return std::string(full.substr(0, full.find('/'))); }

bool isAllowedSender(std::string_view from, std::string_view allowed) {
  const std::string bare = bareAddress(from);
  const size_t at = bare.find('@');
  const std::string node = at == std::string::npos ? "" : bare.substr(0, at);
  const std::string domain = lowerAscii(at == std::string::npos ? bare : bare.substr(at + 1));
  // Without this, a sender "ann@" would match a list entry "ann@" that names no domain.
  if (domain.empty()) return false;
  for (const std::string& entry : StringTokenizer(allowed, ",")) {
    const std::string candidate(trim(entry));
    if (candidate.empty()) continue;
    const size_t cat = candidate.find('@');
    const std::string cnode = cat == std::string::npos ? "" : candidate.substr(0, cat);
    const std::string cdomain = lowerAscii(cat == std::string::npos ? candidate : candidate.substr(cat + 1));
    // Whether an "@" is present is compared separately, because "home" and "@home" both give an
    // empty node and the domain "home" yet must not match.
    if ((cat == std::string::npos) == (at == std::string::npos) && cnode == node && cdomain == domain)
      return true;
  }
  return false;
}

void readRelayedRequest(std::string_view body, RelayedRequest& into) {
  rpc::MethodCall call = rpc::parseMethodCall(body);
  into.methodName = call.methodName;
  std::optional<Value>* slots[] = {&into.handler, &into.method, &into.args};
  // The slots are filled before the count is checked, so a call with two parameters sets handler
  // and method, leaves args as it was and then throws. Parameters after the third are ignored. If
  // parsing throws, into is unchanged.
  for (size_t i = 0; i < std::size(slots) && i < call.params.size(); ++i) *slots[i] = call.params[i];
  if (call.params.size() < std::size(slots)) throw IndexError("list index out of range");
}

std::string requestReplyBody(const Value& result) {
  if (!result.isList()) return webrequestReplyBody(result);
  // Each element becomes its own param, so a list of two answers with two values where
  // webrequestReplyBody would send one list.
  return kReplyHead + rpc::encodeParams(result.asList()->items()) + kReplyTail;
}

std::string webrequestReplyBody(const Value& result) {
  return kReplyHead + rpc::encodeParams({result}) + kReplyTail;
}

// Works recursively, and nested lists lose their bounds: a map from "a" to the list "x", "y"
// becomes "{a: x, y}". The result is for reading and cannot be parsed back.
std::string tostr(const Value& x) {
  std::string out;
  if (x.isMap()) {
    out = "{";
    bool first = true;
    for (const auto& entry : x.asMap()->entries()) {
      if (!first) out += ", ";
      first = false;
      out += tostr(entry.first) + ": " + tostr(entry.second);
    }
    return out + "}";
  }
  if (x.isList()) {
    bool first = true;
    for (const Value& v : x.asList()->items()) {
      if (!first) out += ", ";
      first = false;
      out += tostr(v);
    }
    return out;
  }
  return x.str();
}

// With "," as separator, "a,,b" gives "a" and "b"; with isSepIncluded it gives "a", ",", "," and
// "b".
std::vector<std::string> StringTokenizer(std::string_view text, std::string_view separators,
                                         bool isSepIncluded) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : text) {
    if (separators.find(c) == std::string_view::npos) {
      current += c;
      continue;
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    // A moved-from string has unspecified content, so it is cleared before the next token is
    // collected.
    current.clear();
    if (isSepIncluded) tokens.emplace_back(1, c);
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

}  // namespace domivo::service::messaging
