// The XMPP adapter's protocol log never carries credentials.
#include "rpc/xmpp_client.h"

#include <gtest/gtest.h>

namespace domivo::rpc {
namespace {

// Content is hidden by element name, and the given password is also hidden wherever else it occurs
// in the line.
TEST(RedactProtocolLine, HidesAuthenticationContentAndThePassword) {
  struct Case {
    const char* line;
    const char* secret;
    // The complete line after redaction, so a case also fails if text outside the hidden part
    // changes.
    const char* expected;
  };
  // Start tags keep their attributes, so the log still shows the mechanism, and the username stays
  // readable. A self-closing success has no content and passes unchanged. If the line breaks off
  // before the end tag, everything after the start tag is hidden: "cut off" becomes [hidden] with
  // no end tag added.
  const Case cases[] = {
      {"SENT: <auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AGJvdABwdw==</auth>", "pw",
       "SENT: <auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>[hidden]</auth>"},
      {"SENT: <response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>Yz1iaXdzLHI9</response>", "",
       "SENT: <response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>[hidden]</response>"},
      {"RECV: <challenge xmlns='x'>cj1mb28=</challenge><success xmlns='x'>dj1iYXI=</success>", "",
       "RECV: <challenge xmlns='x'>[hidden]</challenge><success xmlns='x'>[hidden]</success>"},
      {"SENT: <iq type='set'><query><username>bot</username><password>s3cret</password></query></iq>", "",
       "SENT: <iq type='set'><query><username>bot</username><password>[hidden]</password></query></iq>"},
      {"RECV: <success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>", "",
       "RECV: <success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"},
      // Elements that merely begin with a secret element's name are left alone.
      {"<authzid>bot</authzid><auth>x</auth>", "", "<authzid>bot</authzid><auth>[hidden]</auth>"},
      // The password anywhere else, however often.
      {"debug: password s3cret and again s3cret", "s3cret", "debug: password [hidden] and again [hidden]"},
      {"<auth mechanism='PLAIN'>cut off", "", "<auth mechanism='PLAIN'>[hidden]"},
      {"<message><body>hello</body></message>", "", "<message><body>hello</body></message>"},
  };
  for (const Case& c : cases) {
    // Names the input line in a failure, since all cases share one check.
    SCOPED_TRACE(c.line);
    EXPECT_EQ(redactProtocolLine(c.line, c.secret), c.expected);
  }
}

}  // namespace
}  // namespace domivo::rpc
