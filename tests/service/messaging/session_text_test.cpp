// The messaging session's pure pieces: account addresses, the allowed-sender rule, relayed requests
// and their reply bodies, and the unit's text utilities.
#include "service/messaging/session_text.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "rpc/xmlrpc.h"

namespace domivo::service::messaging {
namespace {

TEST(SplitJid, SplitsUserServerAndResource) {
  struct Case {
    const char* jid;
    const char* user;
    const char* server;
    const char* resource;
  };
  const Case cases[] = {
      {"alice@example/home", "alice", "example", "home"},
      {"alice@example", "alice", "example", ""},
      {"node@jabber.example.test/default", "node", "jabber.example.test", "default"},
      {"a@b/c/d", "a", "b", "c"},  // the second piece only
      {"@example", "", "example", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jid);
    // In "a@b/c/d" the text after the at sign splits into b, c and d; the server is b, the
    // resource is c, and d is dropped.
    JabberId id = splitJid(c.jid);
    EXPECT_EQ(id.user, c.user);
    EXPECT_EQ(id.server, c.server);
    EXPECT_EQ(id.resource, c.resource);
  }
}

TEST(SplitJid, RefusesAddressesWithoutExactlyOneAtSign) {
  // None of these has exactly one at sign: "alice" and the empty text have none, "a@b@c" has two.
  // "alice/home" shows that a resource does not make up for a missing server.
  for (const char* jid : {"alice", "alice/home", "a@b@c", ""}) {
    SCOPED_TRACE(jid);
    try {
      splitJid(jid);
      ADD_FAILURE() << "accepted";
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), "Jabber ID given must be in the form user@server.");
    }
  }
}

TEST(AllowedSender, ComparesTheBareAddressDomainWithoutCase) {
  struct Case {
    const char* from;
    const char* allowed;
    bool expected;
  };
  const Case cases[] = {
      {"mom@home.test/phone", "mom@home.test", true},
      {"mom@HOME.Test/phone", "mom@home.test", true},
      {"mom@home.test", " dad@home.test , mom@home.test ", true},
      {"Mom@home.test/phone", "mom@home.test", false},  // the node is not folded
      {"mom@home.test/phone", "", false},               // empty: no one
      {"mom@home.test/phone", ",,", false},
      {"mom@other.test/phone", "mom@home.test", false},
      {"mallory@home.test", "mom@home.test", false},
      {"mom@home.test.evil/x", "mom@home.test", false},
      {"home.test", "mom@home.test", false},          // the server itself
      {"mom@home.test/mom@evil", "mom@evil", false},  // the resource is not the address
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " in [" + c.allowed + "]");
    EXPECT_EQ(isAllowedSender(c.from, c.allowed), c.expected);
  }
}

TEST(RelayedRequest, ReadsMethodAndThreeParameters) {
  RelayedRequest r;
  readRelayedRequest(rpc::encodeCall("request", {"handler.CalendarHandler", "testMethod", Value::newList()}),
                     r);
  EXPECT_EQ(r.methodName, "request");
  // ASSERT and not EXPECT, because the lines below dereference the three optionals and must not
  // run if one is empty.
  ASSERT_TRUE(r.complete());
  EXPECT_EQ(*r.handler, Value("handler.CalendarHandler"));
  EXPECT_EQ(*r.method, Value("testMethod"));
  EXPECT_EQ(*r.args, Value::newList());
}

// The result is an out parameter so that fields read before the exception survive it. For "dummy"
// with one parameter, the method name and handler are filled in, then the missing second parameter
// raises IndexError. Text that is not XML fails before the method name is known, so that stays
// empty.
TEST(RelayedRequest, KeepsWhatCouldBeReadWhenParametersAreMissing) {
  struct Case {
    std::string body;
    const char* kind;
    const char* methodName;
    bool hasHandler;
  };
  const Case cases[] = {
      {"hello there", "ParseError", "", false},
      {rpc::encodeCall("dummy", {"handler.CalendarHandler"}), "IndexError", "dummy", true},
      {rpc::encodeCall("webrequest", {}), "IndexError", "webrequest", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    RelayedRequest r;
    try {
      readRelayedRequest(c.body, r);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
    }
    // Checked after the catch, since the partly filled request is what the caller has left to work
    // with.
    EXPECT_EQ(r.methodName, c.methodName);
    EXPECT_EQ(r.handler.has_value(), c.hasHandler);
    EXPECT_FALSE(r.complete());
  }
}

TEST(RelayedRequest, DeepNestingIsRefusedLikeTheRequestServer) {
  std::string value = "<value><int>1</int></value>";
  // Each pass wraps the value in one more array, ending two levels beyond the limit. The handler
  // and method parameters are well formed, so the depth of the third parameter is the reason for
  // the refusal.
  for (int i = 0; i < rpc::kMaxNestingDepth + 2; ++i)
    value = "<value><array><data>" + value + "</data></array></value>";
  std::string body =
      "<?xml version='1.0'?><methodCall><methodName>request</methodName><params>"
      "<param><value>h</value></param><param><value>m</value></param><param>" +
      value + "</param></params></methodCall>";
  RelayedRequest r;
  EXPECT_THROW(readRelayedRequest(body, r), rpc::ParseError);
  EXPECT_FALSE(r.complete());
}

TEST(ReplyBodies, RequestSpreadsAListWebrequestKeepsItWhole) {
  const Value two = Value::newList({"a", "b"});
  const std::string request = requestReplyBody(two);
  const std::string web = webrequestReplyBody(two);
  EXPECT_EQ(request.rfind("<?xml version='1.0' ?><methodResponse>\n", 0), 0u);
  // The closing tag has 17 characters and the newline makes 18, so this compares exactly the end
  // of the body.
  EXPECT_EQ(request.substr(request.size() - 18), "</methodResponse>\n");
  // The list ["a", "b"] becomes two separate params here, whereas the webrequest body carries it
  // as a single param holding an array.
  EXPECT_EQ(request, "<?xml version='1.0' ?><methodResponse>\n" + rpc::encodeParams({"a", "b"}) +
                         "</methodResponse>\n");
  EXPECT_EQ(web,
            "<?xml version='1.0' ?><methodResponse>\n" + rpc::encodeParams({two}) + "</methodResponse>\n");
  // An ordinary reader sees two params in one, one array of two strings in the other.
  EXPECT_EQ(rpc::parseResponse(request), two);
  EXPECT_EQ(rpc::parseResponse(web), two);
  // Both bodies parse to the same value, so only comparing the raw text shows that the two
  // encodings differ.
  EXPECT_NE(request, web);
  // A result that is not a list is answered as a whole.
  EXPECT_EQ(requestReplyBody(Value("Hello")), webrequestReplyBody(Value("Hello")));
}

// Lists are joined with ", " and get no brackets, so nesting disappears: ["a", 1, ["b", "c"]]
// gives "a, 1, b, c". Maps do get braces, so an empty map gives "{}" while an empty list gives an
// empty text.
TEST(Tostr, WritesMapsListsAndPlainValues) {
  struct Case {
    Value x;
    const char* expected;
  };
  const Case cases[] = {
      {Value("text"), "text"},
      {Value(12), "12"},
      {Value(), "None"},
      {Value::newList({"a", 1, Value::newList({"b", "c"})}), "a, 1, b, c"},
      {Value::newList(), ""},
      {Value::newMap({{"k", "v"}, {1, Value::newList({"x", "y"})}}), "{k: v, 1: x, y}"},
      {Value::newMap(), "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(tostr(c.x), c.expected);
  }
}

// Each character of the separators argument splits on its own, so ",a;b," with ",;" breaks at both
// kinds. Kept separators become tokens of one character. Neighbouring separators yield no empty
// token between them: "a,,b" gives a and b when separators are left out. With no separators the
// whole text is one token, and an empty text gives no tokens at all.
TEST(StringTokenizerTest, SplitsAndOptionallyKeepsSeparators) {
  struct Case {
    const char* text;
    const char* separators;
    bool include;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a,,b", ",", true, {"a", ",", ",", "b"}},        {"a,,b", ",", false, {"a", "b"}}, {"", ",", true, {}},
      {",a;b,", ",;", true, {",", "a", ";", "b", ","}}, {"abc", "", false, {"abc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StringTokenizer(c.text, c.separators, c.include), c.expected);
  }
}

}  // namespace
}  // namespace domivo::service::messaging
