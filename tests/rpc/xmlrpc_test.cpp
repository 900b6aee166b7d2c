/*
 * Checks the XML-RPC codec mostly by round trips: values are encoded as calls or responses, parsed
 * back and compared, and hand-written XML covers the forms that the encoder does not produce.
 * Input that cannot be read must end in ParseError, a fault document in Fault, and a value that
 * cannot be written in TypeError. Limits on size and nesting are probed on both sides of the edge.
 * The last part drives the dispatcher with HTTP requests and checks that the content type alone
 * decides whether a call is served.
 */
#include "rpc/xmlrpc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "base/record.h"
#include "base/text.h"
#include "rpc/xmlrpc_server.h"

namespace domivo::rpc {
namespace {

// Puts the given XML into a call to "m" as its only parameter. The text goes in unescaped and
// unchecked, so tests can pass broken markup on purpose.
std::string wrapValue(const std::string& valueXml) {
  return "<?xml version='1.0'?><methodCall><methodName>m</methodName><params><param>" + valueXml +
         "</param></params></methodCall>";
}

// Reads one value through the full call parser. at() throws if no parameter came back, so a wrong
// count cannot lead to a read past the end.
Value parseOneValue(const std::string& valueXml) {
  MethodCall call = parseMethodCall(wrapValue(valueXml));
  EXPECT_EQ(call.params.size(), 1u);
  return call.params.at(0);
}

// What is sent and what is expected are kept apart because the trip is not always symmetric: an
// empty Value comes back as false, and the integer map key 7 comes back as the string "7".
TEST(XmlRpcCodec, CallRoundTripsValues) {
  Value nested = Value::newMap({{"name", "Ann"},
                                {"list", Value::newList({1, "two", Value::newList({3.5, true})})},
                                {"empty", Value::newMap()}});
  struct Case {
    const char* what;
    Value sent;
    Value expected;
  };
  const Case cases[] = {
      {"true", true, true},
      {"false", false, false},
      {"zero", 0, 0},
      {"negative", -17, -17},
      {"largest 32-bit", INT32_MAX, INT32_MAX},
      {"smallest 32-bit", INT32_MIN, INT32_MIN},
      {"beyond 32 bits", int64_t{1} << 40, int64_t{1} << 40},
      {"smallest 64-bit", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()},
      {"fraction", 0.1, 0.1},
      {"time value", 1071234567.89, 1071234567.89},
      {"huge double", 1e300, 1e300},
      {"empty string", "", ""},
      {"blank string", "   ", "   "},
      {"markup characters", "a&b<c>d]]>'\"", "a&b<c>d]]>'\""},
      {"line ends", "one\r\ntwo\rthree\n", "one\r\ntwo\rthree\n"},
      {"unicode", "Zoë 日本 €", "Zoë 日本 €"},
      {"nothing", Value(), false},
      {"nothing inside a list", Value::newList({Value(), 1}), Value::newList({false, 1})},
      {"integer map key", Value::newMap({{7, "x"}}), Value::newMap({{"7", "x"}})},
      {"nested", nested, nested},
      {"empty list", Value::newList(), Value::newList()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The second parameter shows that the first value ended where it should and did not swallow
    // what follows.
    MethodCall call = parseMethodCall(encodeCall("requestHandler", {c.sent, "tail"}));
    EXPECT_EQ(call.methodName, "requestHandler");
    ASSERT_EQ(call.params.size(), 2u);
    EXPECT_EQ(call.params[0], c.expected) << call.params[0].repr();
    // The kind is compared as well, so that a value which changes its type on the way, such as a
    // double that returns as an integer, fails even if the two compare equal.
    EXPECT_EQ(call.params[0].kind(), c.expected.kind());
    EXPECT_EQ(call.params[1], Value("tail"));
    EXPECT_EQ(parseResponse(encodeResponse(c.sent)), c.expected);
  }
}

// Every byte of a document the codec writes belongs to a character XML 1.0 allows; the texts that are
// no such characters arrive as U+FFFD, one for each maximal ill-formed part (as Python's "replace"
// decoding counts them).
TEST(XmlRpcCodec, WritesOnlyCharactersXmlAllows) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // A replacement stands for the longest part that could still have begun a valid character. E2 82
  // is a valid start that is cut short, so it gives one. In E0 80 AF the 80 may not follow E0, so
  // each byte stands alone and gives three. The string with the NUL states its length of 8, as it
  // would otherwise end at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {std::string("a\x01") + "b", "a" + r + "b"},
      {"\x1b[31mred", r + "[31mred"},
      {std::string("nul\0here", 8), "nul" + r + "here"},
      {"tab\tline\nreturn\r", "tab\tline\nreturn\r"},
      {"del\x7f next\xc2\x85", "del\x7f next\xc2\x85"},  // allowed, if discouraged
      {"lone \xff byte", "lone " + r + " byte"},
      {"caf\xc3", "caf" + r},               // cut short at the end
      {"\xc3(", r + "("},                   // cut short before another character
      {"\xe2\x82x", r + "x"},               // one part, one replacement
      {"\xc0\xaf", r + r},                  // overlong
      {"\xe0\x80\xaf", r + r + r},          // overlong
      {"\xed\xa0\x80", r + r + r},          // a surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\x80\xbf", r + r},                  // continuation bytes alone
      {"\xef\xbf\xbe\xef\xbf\xbf", r + r},  // U+FFFE, U+FFFF
      {"\xef\xbf\xbd \xf0\x9f\x98\x80 \xe2\x82\xac", "\xef\xbf\xbd \xf0\x9f\x98\x80 \xe2\x82\xac"},
  };
  for (const auto& [sent, read] : cases) {
    SCOPED_TRACE(Value(sent).repr());
    EXPECT_EQ(parseResponse(encodeResponse(sent)), Value(read));
    // The same text as key and as value, since member names must be cleaned just as strings are.
    Value inMap = parseResponse(encodeResponse(Value::newMap({{sent, sent}})));
    EXPECT_EQ(inMap, Value::newMap({{read, read}}));
    // The parser trims white space around a method name, so the expected text is trimmed too:
    // "return\r" loses its final CR here, though it keeps it as a value.
    EXPECT_EQ(parseMethodCall(encodeCall(sent, {})).methodName, std::string(trim(read, kXmlWhiteSpace)));
    const std::string fault = encodeFault(1, sent);
    EXPECT_EQ(fault.find('\x01'), std::string::npos);
    EXPECT_EQ(fault.find('\xff'), std::string::npos);
  }
}

// Random bit patterns reach very small, very large and negative numbers that hand-picked cases
// would miss. The fixed seed makes each run test the same ones.
TEST(XmlRpcCodec, DoublesReadBackBitForBit) {
  std::mt19937_64 gen(42);
  for (int i = 0; i < 2000; ++i) {
    uint64_t bits = gen();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // Infinities and NaN are left out: the test covers finite numbers only.
    if (!std::isfinite(d)) continue;
    double back = parseResponse(encodeResponse(d)).asDouble();
    // Compares bytes rather than values, so a lost sign on negative zero also counts as a failure.
    ASSERT_EQ(std::memcmp(&back, &d, sizeof d), 0) << reprDouble(d);
  }
}

// The nil element is an extension that a plain XML-RPC reader need not know, so the writer uses
// false instead. The reader does accept nil, as the next test shows, so the two directions differ.
TEST(XmlRpcCodec, NothingIsWrittenAsFalseInEveryDocument) {
  const std::string kFalse = "<value><boolean>0</boolean></value>";
  EXPECT_NE(encodeResponse(Value()).find(kFalse), std::string::npos);
  EXPECT_NE(encodeCall("m", {Value()}).find(kFalse), std::string::npos);
  EXPECT_NE(encodeParams({Value::newMap({{"k", Value()}})}).find(kFalse), std::string::npos);
  EXPECT_EQ(encodeValue(Value()), kFalse);
  EXPECT_EQ(encodeResponse(Value()).find("nil"), std::string::npos);
}

TEST(XmlRpcCodec, ReadsEveryTypeForm) {
  struct Case {
    const char* xml;
    Value expected;
  };
  // Some cases hold rules that are easy to lose. 9007199254740993 is 2^53 + 1, which a detour
  // through double would round. A time stays plain text, base64 may contain line breaks, white
  // space counts inside a string but not around a number, and of two members with the same name
  // the last one wins.
  const Case cases[] = {
      {"<value>bare text</value>", "bare text"},
      {"<value></value>", ""},
      {"<value><string/></value>", ""},
      {"<value><string> </string></value>", " "},
      {"<value><i4> 42 </i4></value>", 42},
      {"<value><int>-7</int></value>", -7},
      {"<value><i8>9007199254740993</i8></value>", int64_t{9007199254740993}},
      {"<value><boolean>1</boolean></value>", true},
      {"<value><double>2.5</double></value>", 2.5},
      {"<value><dateTime.iso8601>20031215T09:30:00</dateTime.iso8601></value>", "20031215T09:30:00"},
      {"<value><base64>aGVsbG8g\n d29ybGQ=</base64></value>", "hello world"},
      {"<value><base64>AP8=</base64></value>", std::string("\0\xff", 2)},
      {"<value><nil/></value>", Value()},
      {"<value><string><![CDATA[<raw> & ]]></string></value>", "<raw> & "},
      {"<value><string>&#233;&#x20AC;&amp;&lt;</string></value>", "é€&<"},
      {"<value>\n  <array>\n <data>\n <value><int>1</int></value>\n </data></array>\n</value>",
       Value::newList({1})},
      {"<value><struct><member><name>a</name><value><int>1</int></value></member>"
       "<member><name>a</name><value><int>2</int></value></member></struct></value>",
       Value::newMap({{"a", 2}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(parseOneValue(c.xml), c.expected);
  }
}

// Each level opens value, array and data, and all levels are closed again, so a depth of 2 gives a
// list that holds one empty list. The result is well formed, so only its depth can be a reason to
// refuse it.
std::string nestedArrays(int depth) {
  std::string xml;
  for (int i = 0; i < depth; ++i) xml += "<value><array><data>";
  for (int i = 0; i < depth; ++i) xml += "</data></array></value>";
  return xml;
}

// The cases cover broken XML, a wrong root, missing parts, unknown types, numbers with trailing
// characters or out of range, and elements in places where they do not belong. Each must throw
// ParseError rather than return a partial call.
TEST(XmlRpcCodec, RefusesUnreadableCalls) {
  const std::string cases[] = {
      "",
      "hello world",
      "<methodCall>",
      "<methodResponse><params/></methodResponse>",
      "<methodCall><params/></methodCall>",
      wrapValue("<value><float>1</float></value>"),
      wrapValue("<value><int>12a</int></value>"),
      wrapValue("<value><int></int></value>"),
      wrapValue("<value><int>99999999999999999999</int></value>"),
      wrapValue("<value><boolean>2</boolean></value>"),
      wrapValue("<value><double>1.5x</double></value>"),
      wrapValue("<value><base64>!!!</base64></value>"),
      wrapValue("<value><int>1</int><int>2</int></value>"),
      wrapValue("<value><array><value>1</value></array></value>"),
      wrapValue("<value><struct><member><value>1</value></member></struct></value>"),
      wrapValue("<value><struct><foo/></struct></value>"),
      "<methodCall><methodName>m</methodName><params><param/></params></methodCall>",
      "<methodCall><methodName>m</methodName><params><value>1</value></params></methodCall>",
      wrapValue(nestedArrays(kMaxNestingDepth + 1)),
      std::string("<methodCall><methodName>m\0</methodName></methodCall>", 50),
  };
  for (const std::string& body : cases) {
    // Cut to 200 characters, since the deeply nested case would flood the failure output.
    SCOPED_TRACE(body.substr(0, 200));
    EXPECT_THROW(parseMethodCall(body), ParseError);
  }
  // Exactly the limit still parses, while one level more was refused above, so the bound is
  // inclusive.
  EXPECT_NO_THROW(parseMethodCall(wrapValue(nestedArrays(kMaxNestingDepth))));
}

TEST(XmlRpcCodec, RefusesOversizedDocuments) {
  // The limit covers the whole document, not just the text in it. A string of exactly that many
  // bytes passes it once the markup is added, while 200 bytes less leaves room for the markup. The
  // encoder itself does not refuse the long string.
  std::string big = encodeCall("m", {std::string(kMaxDocumentBytes, 'x')});
  EXPECT_THROW(parseMethodCall(big), ParseError);
  EXPECT_THROW(parseResponse(encodeResponse(std::string(kMaxDocumentBytes, 'x'))), ParseError);
  std::string fits = encodeCall("m", {std::string(kMaxDocumentBytes - 200, 'x')});
  EXPECT_EQ(parseMethodCall(fits).params.at(0).asString().size(), kMaxDocumentBytes - 200);
}

// Parsing with one stack frame or more for each level could exhaust the stack here and crash the
// test instead of throwing. The first document is never closed; the second adds the closing tags,
// so it is refused for its depth and not for being incomplete.
TEST(XmlRpcCodec, ElementNestingFarBeyondTheLimitIsRefusedNotRecursed) {
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<value><array><data>";
  EXPECT_THROW(parseMethodCall(wrapValue(deep)), ParseError);
  for (int i = 0; i < 200000; ++i) deep += "</data></array></value>";
  EXPECT_THROW(parseMethodCall(wrapValue(deep)), ParseError);
}

// Fully expanded, c would be ten times b and b ten times a, so 10 * 10 * 10 = 1000 letters, and x
// would pull in a local file. The call still parses, but its text stays under 16 characters and
// holds nothing from that file.
TEST(XmlRpcCodec, DoctypeEntitiesAreNeverExpanded) {
  std::string laughs =
      "<?xml version='1.0'?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<methodCall><methodName>m</methodName><params><param><value><string>&c;&x;</string></value>"
      "</param></params></methodCall>";
  MethodCall call = parseMethodCall(laughs);
  ASSERT_EQ(call.params.size(), 1u);
  const std::string& text = call.params[0].asString();
  EXPECT_LT(text.size(), 16u) << text;
  EXPECT_EQ(text.find("root:"), std::string::npos);
}

TEST(XmlRpcCodec, FaultDocumentThrowsFaultWithCodeAndText) {
  std::string doc = encodeFault(1, "KeyError:'Events' & <more>");
  try {
    parseResponse(doc);
    // Reached only if parseResponse returns normally, which would hide a fault from the caller.
    FAIL() << "no fault thrown";
  } catch (const Fault& f) {
    EXPECT_EQ(f.code(), 1);
    EXPECT_EQ(f.text(), "KeyError:'Events' & <more>");
    EXPECT_EQ(f.kind(), "Fault");
  }
  // A fault must hold a struct with code and text. With a bare integer the document is malformed,
  // so the caller gets ParseError and not a Fault with made-up contents.
  EXPECT_THROW(parseResponse("<methodResponse><fault><value><int>1</int></value></fault></methodResponse>"),
               ParseError);
}

// A response with one parameter gives that value itself, while several or none give a list. A
// response with neither params nor fault, or a web server's error page, is not an answer and
// throws.
TEST(XmlRpcCodec, ResponseWithSeveralOrNoParamsReadsAsList) {
  std::string two = "<methodResponse>" + encodeParams({"a", "b"}) + "</methodResponse>";
  EXPECT_EQ(parseResponse(two), Value::newList({"a", "b"}));
  EXPECT_EQ(parseResponse("<methodResponse><params/></methodResponse>"), Value::newList());
  EXPECT_THROW(parseResponse("<methodResponse/>"), ParseError);
  EXPECT_THROW(parseResponse("<html>502 Bad Gateway</html>"), ParseError);
}

// A record with nothing in it, used as a kind of value that XML-RPC has no form for.
class Plain : public Record {
 public:
  Plain() : Record("Plain") {}
};

TEST(XmlRpcCodec, RefusesValuesThatCannotBeWritten) {
  EXPECT_THROW(encodeResponse(Value(std::make_shared<Plain>())), TypeError);
  EXPECT_THROW(encodeCall("m", {Value::newList({Value(std::make_shared<Plain>())})}), TypeError);
  Value loop = Value::newList();
  // The list now contains itself. An encoder that followed it blindly would never finish, so the
  // cycle has to be detected and reported as TypeError.
  loop.asList()->append(loop);
  EXPECT_THROW(encodeResponse(loop), TypeError);
  loop.asList()->clear();  // break the cycle so the list is freed
  // The same list twice side by side is no cycle and must be written out twice. Cycle detection
  // may therefore look only at the lists it is currently inside, not at all those it has met
  // before.
  Value shared = Value::newList({1});
  EXPECT_EQ(parseResponse(encodeResponse(Value::newList({shared, shared}))),
            Value::newList({Value::newList({1}), Value::newList({1})}));
}

}  // namespace
}  // namespace domivo::rpc

namespace domivo::rpc {
namespace {

TEST(XmlRpcDispatcher, ServesOnlyXmlBodies) {
  struct Case {
    const char* contentType;  // nullptr: no header
    bool served;
  };
  // The media type is compared whole, without regard to case or surrounding blanks, and parameters
  // are ignored. So " Application/XML ;charset=UTF-8" is served, while "text/xmlx" and
  // "text/plain; x=text/xml" are not.
  const Case cases[] = {
      {"text/xml", true},
      {"text/xml; charset=utf-8", true},
      {" Application/XML ;charset=UTF-8", true},
      {"TEXT/XML", true},
      {nullptr, false},
      {"", false},
      {"text/plain", false},
      {"text/plain; x=text/xml", false},
      {"application/x-www-form-urlencoded", false},
      {"multipart/form-data; boundary=x", false},
      {"text/xmlx", false},
      {"application/xhtml+xml", false},
  };
  XmlRpcDispatcher dispatcher;
  dispatcher.add("ping", [](const std::vector<Value>&) { return Value("pong"); });
  for (const Case& c : cases) {
    HttpRequest request{"POST", "/RPC2", encodeCall("ping", {}), {}, {}};
    // The header is added only when the case has one, so a missing header and an empty one are
    // tested separately. Both are refused.
    if (c.contentType != nullptr) request.headers.emplace_back("Content-Type", c.contentType);
    const HttpReply reply = dispatcher.handle(request);
    const std::string shown = c.contentType ? c.contentType : "(none)";
    // Tests the rule on its own as well as through the dispatcher, so a failure shows which of the
    // two is wrong.
    EXPECT_EQ(isXmlContentType(c.contentType ? c.contentType : ""), c.served) << shown;
    if (c.served) {
      EXPECT_EQ(reply.status, 200) << shown;
      EXPECT_EQ(parseResponse(reply.body).asString(), "pong") << shown;
    } else {
      // The body holds a valid call to a known method, so the refusal can only come from the
      // content type. It is a plain HTTP error with a text body, not an XML-RPC fault.
      EXPECT_EQ(reply.status, 403) << shown;
      EXPECT_EQ(reply.contentType, "text/plain; charset=utf-8") << shown;
      EXPECT_FALSE(reply.body.empty()) << shown;
    }
  }
}

}  // namespace
}  // namespace domivo::rpc
