// The SMTP client against a real SMTP server (aiosmtpd, testing/smtp_peer.py) on loopback: what
// arrives (headers, multipart structure, decoded attachment, dot lines), the login, and the outcome
// of every kind of failure.
#include "rpc/smtp_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>

#include "testing/smtp_peer_process.h"

namespace domivo::rpc {
namespace {

using testsupport::lower;
using testsupport::Part;
using testsupport::PeerMessage;
using testsupport::SmtpPeerProcess;
using testsupport::splitPart;
using testsupport::subParts;
using testsupport::unbase64;

constexpr char kLogin[] = "mum";
// Several tests search error texts for this password to prove that it does not leak, so it must
// stay a string that no ordinary message would contain.
constexpr char kPassword[] = "Pw-7dq!x";

// Five seconds to connect and twenty in total, with no cancel flag. The limits also carry
// clearLoginAllowed, which is not set here, so a test that needs another rule assigns it
// afterwards.
SmtpLimits quick() { return {std::chrono::seconds(5), std::chrono::seconds(20), nullptr}; }

// A loopback port with nothing listening on it.
int closedPort() {
  // The zeroed address leaves the port at 0, which makes the kernel choose a free one at bind.
  // getsockname then tells which, and since listen is never called and the socket is closed, a
  // connection to that port is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // getsockname reads this as the size of the buffer before it writes the real length back, so it
  // has to be set first.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// A loopback server that accepts connections (the kernel completes them from the backlog) and never
// says a word.
class SilentServer {
 public:
  // Binds to a port the kernel picks and listens, but never calls accept. A client's connect still
  // succeeds, because the kernel finishes the handshake for connections waiting in the backlog, so
  // the client is left waiting for a greeting that does not come.
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  // Connections still waiting in the backlog are dropped here, so the object must outlive the
  // calls made against it.
  ~SilentServer() { ::close(fd_); }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_;
  int port_;
};

// ---- the message ----

TEST(SmtpClient, MimeMessageArrivesWithHeadersTextAndDecodedAttachment) {
  // Empty options give a peer that asks for no login and refuses no recipient.
  SmtpPeerProcess peer({});
  // The lines end in CRLF already and travel as base64, so the decoded attachment can be compared
  // byte for byte below.
  std::string calendar =
      "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nDTSTART:20030704T150000Z\r\n"
      "SUMMARY:Picnic\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  SmtpMimeMessage message{"dad@example.org",
                          "mum@example.org",
                          "Picnic on Friday",
                          "Bring the basket.\nSee you there.",
                          {{"text/calendar; name=attFile.vcs", calendar}}};
  // Empty login and password mean that no AUTH is sent, which is why authReply stays 0 even though
  // the mail goes out.
  SmtpResult result =
      smtpSendMime({peer.server(), "", ""}, "dad@example.org", {"mum@example.org"}, message, quick());
  ASSERT_EQ(result.status, SmtpStatus::sent) << result.error;
  EXPECT_EQ(result.authReply, 0);

  std::vector<PeerMessage> got = peer.messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].mailFrom, "dad@example.org");
  EXPECT_EQ(got[0].rcptTos, std::vector<std::string>{"mum@example.org"});
  Part whole = splitPart(got[0].data);
  EXPECT_EQ(whole.headers["from"], "dad@example.org");
  EXPECT_EQ(whole.headers["to"], "mum@example.org");
  EXPECT_EQ(whole.headers["subject"], "Picnic on Friday");
  EXPECT_TRUE(whole.headers.count("date"));
  // rfind with position 0 matches only at the start, so a result of 0 means "begins with". The
  // boundary parameter that follows differs from mail to mail and is not compared.
  ASSERT_EQ(whole.headers["content-type"].rfind("multipart/mixed", 0), 0u) << whole.headers["content-type"];

  std::vector<Part> parts = subParts(whole);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].headers["content-type"].rfind("text/plain", 0), 0u);
  // The bare LF of the text arrives as CRLF. The line break before the next boundary belongs to
  // the boundary, so the body ends without one.
  EXPECT_EQ(parts[0].body, "Bring the basket.\r\nSee you there.");
  EXPECT_EQ(parts[1].headers["content-type"], "text/calendar; name=attFile.vcs");
  // Encoding names are case-insensitive in MIME, so the value is lowered before it is compared.
  EXPECT_EQ(lower(parts[1].headers["content-transfer-encoding"]), "base64");
  EXPECT_EQ(unbase64(parts[1].body), calendar);
}

// In SMTP a line holding a single dot ends the message, so the sender doubles a leading dot and
// the receiver removes the extra one. If the client left that out, "before\n.\nafter" would arrive
// as "before" alone; if it doubled a dot too many, ".." would arrive as "...".
TEST(SmtpClient, TextLinesThatLookLikeTheEndOfDataArriveWhole) {
  struct Case {
    const char* text;
    const char* arrives;  // the text part as received
  };
  // The last case mixes all three line ends: CRLF, a lone CR and a lone LF each arrive as one
  // CRLF, and the CRLF that was already right is not doubled.
  const Case cases[] = {
      {"before\n.\nafter", "before\r\n.\r\nafter"},
      {".\nfirst line is a dot", ".\r\nfirst line is a dot"},
      {"two\n..\ndots", "two\r\n..\r\ndots"},
      {"mixed\r\nends\rhere\n.", "mixed\r\nends\r\nhere\r\n."},
  };
  // One peer serves the whole loop and keeps each mail, so back() is the one just sent.
  SmtpPeerProcess peer({});
  for (const Case& c : cases) {
    SmtpResult result = smtpSendMime({peer.server(), "", ""}, "a@example.org", {"b@example.org"},
                                     {"a@example.org", "b@example.org", "dots", c.text, {}}, quick());
    ASSERT_EQ(result.status, SmtpStatus::sent) << c.text << ": " << result.error;
    std::vector<Part> parts = subParts(splitPart(peer.messages().back().data));
    ASSERT_EQ(parts.size(), 1u) << c.text;
    EXPECT_EQ(parts[0].body, c.arrives) << c.text;
  }
  // One mail for each case: no text was cut at its dot line and went on as a second message.
  EXPECT_EQ(peer.messages().size(), std::size(cases));
}

// The raw path builds no MIME structure, so the received data can be compared whole. Both
// recipients share one message, each LF becomes CRLF, dot lines survive, and the unfinished last
// line "end" gains the CRLF that it lacked.
TEST(SmtpClient, RawMessageArrivesWithCrLfLinesAndItsDotLines) {
  SmtpPeerProcess peer({});
  SmtpResult result =
      smtpSendRaw({peer.server(), "", ""}, "a@example.org", {"b@example.org", "c@example.org"},
                  "From: a@example.org\nTo: b@example.org\n\nline\n.\n.. two\nend", quick());
  ASSERT_EQ(result.status, SmtpStatus::sent) << result.error;
  std::vector<PeerMessage> got = peer.messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rcptTos, (std::vector<std::string>{"b@example.org", "c@example.org"}));
  EXPECT_EQ(got[0].data, "From: a@example.org\r\nTo: b@example.org\r\n\r\nline\r\n.\r\n.. two\r\nend\r\n");
}

// The subject becomes an encoded word: the UTF-8 bytes of "Grüße" in base64. The text becomes
// quoted-printable, where "ö" is the two bytes C3 B6 and so reads =C3=B6. The lone dot in the last
// line needs no such encoding and must still come through the dot handling.
TEST(SmtpClient, NonAsciiSubjectAndTextAreEncoded) {
  SmtpPeerProcess peer({});
  SmtpResult result =
      smtpSendMime({peer.server(), "", ""}, "a@example.org", {"b@example.org"},
                   {"a@example.org", "b@example.org", "Grüße", "Schöne Grüße\n.", {}}, quick());
  ASSERT_EQ(result.status, SmtpStatus::sent) << result.error;
  Part whole = splitPart(peer.messages().at(0).data);
  EXPECT_EQ(whole.headers["subject"], "=?UTF-8?B?R3LDvMOfZQ==?=");
  std::vector<Part> parts = subParts(whole);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].headers["content-type"], "text/plain; charset=UTF-8");
  EXPECT_EQ(lower(parts[0].headers["content-transfer-encoding"]), "quoted-printable");
  EXPECT_EQ(parts[0].body, "Sch=C3=B6ne Gr=C3=BC=C3=9Fe\r\n.");
}

// The sender, recipient and subject texts each try to smuggle in a header line. Sending succeeds,
// but the breaks are flattened, so the forged text stays inside the field it was given in.
TEST(SmtpClient, LineBreaksInHeaderTextsAndAddressesAddNoHeaderAndNoRecipient) {
  SmtpPeerProcess peer({});
  SmtpMimeMessage message{"a@example.org\r\nBcc: evil@example.org",
                          "b@example.org\nCc: evil@example.org",
                          "Hello\r\nBcc: evil@example.org\r\n\r\nforged body",
                          "real body",
                          {}};
  SmtpResult result =
      smtpSendMime({peer.server(), "", ""}, "a@example.org", {"b@example.org"}, message, quick());
  ASSERT_EQ(result.status, SmtpStatus::sent) << result.error;
  PeerMessage got = peer.messages().at(0);
  EXPECT_EQ(got.rcptTos, std::vector<std::string>{"b@example.org"});
  Part whole = splitPart(got.data);
  EXPECT_FALSE(whole.headers.count("bcc"));
  EXPECT_FALSE(whole.headers.count("cc"));
  // Each CR and each LF turns into one space: the CRLF after "Hello" gives two, and the CRLF pair
  // before "forged body" gives four. The single LF in the "to" text below gives one.
  EXPECT_EQ(whole.headers["subject"], "Hello  Bcc: evil@example.org    forged body");
  EXPECT_EQ(whole.headers["to"], "b@example.org Cc: evil@example.org");

  // An envelope address with a line break stays one command: the forged recipient never gets the mail.
  SmtpResult forged =
      smtpSendRaw({peer.server(), "", ""}, "a@example.org", {"b@example.org>\r\nRCPT TO:<evil@example.org"},
                  "Subject: x\n\nbody", quick());
  // The status of the forged send is left open, since refusing it is as good as sending it. What
  // counts is that no message at the peer, the first one included, has the forged address among
  // its recipients.
  for (const PeerMessage& m : peer.messages()) {
    for (const std::string& to : m.rcptTos) EXPECT_EQ(to.find("evil"), std::string::npos) << forged.error;
  }
}

// ---- login and failures ----

TEST(SmtpClient, LoginOutcomes) {
  // The peer knows one login. Each case runs twice, as a bare login check and as a real send, and
  // both must give the same status and the same AUTH reply code: 235 for accepted, 535 for
  // refused, 0 when no AUTH took place.
  SmtpPeerProcess peer({std::make_pair(kLogin, kPassword), {}});
  struct Case {
    const char* login;
    const char* password;
    SmtpStatus status;
    int authReply;
  };
  const Case cases[] = {
      {kLogin, kPassword, SmtpStatus::sent, 235},
      {kLogin, "wrong-Pw-1", SmtpStatus::authRefused, 535},
      {"dad", kPassword, SmtpStatus::authRefused, 535},
      {"", "", SmtpStatus::sent, 0},  // no login asked for: no AUTH at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.login) + "/" + c.password);
    SmtpServer server{peer.server(), c.login, c.password};
    SmtpResult login = smtpLogin(server, quick());
    EXPECT_EQ(login.status, c.status) << login.error;
    EXPECT_EQ(login.authReply, c.authReply);
    // The error must not contain the password. For the empty password the search uses a control
    // character instead, because searching for an empty string succeeds at position 0 in any text
    // and the check would fail.
    EXPECT_EQ(login.error.find(c.password[0] ? c.password : "\x01"), std::string::npos);

    // Counted after the login check, so the difference below belongs to the send alone.
    size_t before = peer.messages().size();
    SmtpResult sent = smtpSendMime(server, "a@example.org", {"b@example.org"},
                                   {"a@example.org", "b@example.org", "s", "t", {}}, quick());
    EXPECT_EQ(sent.status, c.status) << sent.error;
    EXPECT_EQ(sent.authReply, c.authReply);
    std::vector<PeerMessage> got = peer.messages();
    if (c.status == SmtpStatus::sent) {
      ASSERT_EQ(got.size(), before + 1);
      // An authReply of 0 means no login took place, so the peer must have recorded none.
      EXPECT_EQ(got.back().login, c.authReply ? std::optional<std::string>(c.login) : std::nullopt);
    } else {
      EXPECT_EQ(got.size(), before);
    }
  }
  // A login check sends no mail.
  EXPECT_EQ(peer.messages().size(), 2u);
}

TEST(SmtpClient, LoopbackAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true},
      {"127.255.3.9", true},
      {"::1", true},
      {"::ffff:127.0.0.2", true},
      {"128.0.0.1", false},
      {"126.255.255.255", false},
      {"10.0.0.1", false},
      {"192.168.1.5", false},
      {"0.0.0.0", false},
      {"::", false},
      {"::2", false},
      {"fe80::1", false},
      {"::ffff:10.0.0.1", false},
      {"localhost", false},
      {"", false},
  };
  for (const auto& [address, loopback] : cases) EXPECT_EQ(isLoopbackAddress(address), loopback) << address;
}

// The peer offers AUTH without STARTTLS. On loopback the login goes in clear; to a peer that the rule
// takes for a distant one (played here on loopback), no login is sent and the answer is a refused
// login that says why, while mail without a login still goes.
TEST(SmtpClient, LoginGoesWithoutTlsOnlyToALoopbackPeer) {
  SmtpPeerProcess peer({std::make_pair(kLogin, kPassword), {}});
  // Has no captures, so it converts to the plain function pointer in Case and can stand in for
  // isLoopbackAddress.
  auto distant = [](std::string_view) { return false; };
  struct Case {
    const char* what;
    bool (*rule)(std::string_view);
    const char* login;
    SmtpStatus status;
    int authReply;
  };
  const Case cases[] = {
      {"loopback peer, login", isLoopbackAddress, kLogin, SmtpStatus::sent, 235},
      {"distant peer, login", distant, kLogin, SmtpStatus::authRefused, 0},
      {"distant peer, no login", distant, "", SmtpStatus::sent, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmtpLimits limits = quick();
    // Replaces the rule that decides whether a login may go without TLS. The peer and its address
    // stay the same, so any change in the outcome comes from the rule.
    limits.clearLoginAllowed = c.rule;
    SmtpServer server{peer.server(), c.login, c.login[0] ? kPassword : ""};
    SmtpResult login = smtpLogin(server, limits);
    EXPECT_EQ(login.status, c.status) << login.error;
    // In the distant case this is 0 rather than 535: the client gave up before AUTH, so the server
    // never answered a login.
    EXPECT_EQ(login.authReply, c.authReply);

    const size_t before = peer.messages().size();
    SmtpResult raw = smtpSendRaw(server, "a@example.org", {"b@example.org"}, "Subject: s\n\nt", limits);
    SmtpResult mime = smtpSendMime(server, "a@example.org", {"b@example.org"},
                                   {"a@example.org", "b@example.org", "s", "t", {}}, limits);
    for (const SmtpResult& sent : {raw, mime}) {
      EXPECT_EQ(sent.status, c.status) << sent.error;
      EXPECT_EQ(sent.authReply, c.authReply);
      EXPECT_EQ(sent.error.find(kPassword), std::string::npos);
      if (c.status == SmtpStatus::authRefused) {
        // The error must name both the reason and the address reached, since there is no server
        // reply to explain the refusal.
        EXPECT_NE(sent.error.find("gives no TLS"), std::string::npos) << sent.error;
        EXPECT_NE(sent.error.find("127.0.0.1"), std::string::npos) << sent.error;
      }
    }
    const std::vector<PeerMessage> got = peer.messages();
    // The raw and the MIME send each deliver one mail, hence two more when the case allows sending
    // and none otherwise.
    ASSERT_EQ(got.size(), before + (c.status == SmtpStatus::sent ? 2 : 0));
    for (size_t i = before; i < got.size(); ++i) {
      EXPECT_EQ(got[i].login, c.authReply ? std::optional<std::string>(c.login) : std::nullopt);
    }
  }
}

// A name that resolves to loopback counts as loopback: the rule looks at the address reached.
TEST(SmtpClient, NameOfALoopbackPeerLogsIn) {
  SmtpPeerProcess peer({std::make_pair(kLogin, kPassword), {}});
  SmtpResult login = smtpLogin({"localhost:" + std::to_string(peer.port()), kLogin, kPassword}, quick());
  EXPECT_EQ(login.status, SmtpStatus::sent) << login.error;
  // A 235 shows that the login really was sent, and not skipped as it is when no login is given.
  EXPECT_EQ(login.authReply, 235);
}

// In the second list the first recipient is acceptable and the second is refused. The mail is then
// held back from both, so a caller who sees recipientsRefused can send again without anyone
// getting it twice.
TEST(SmtpClient, RefusedRecipientsSendNothing) {
  SmtpPeerProcess peer({std::nullopt, {"nobody@example.org"}});
  const std::vector<std::vector<std::string>> cases = {
      {"nobody@example.org"},
      {"b@example.org", "nobody@example.org"},
  };
  for (const auto& recipients : cases) {
    SmtpResult raw =
        smtpSendRaw({peer.server(), "", ""}, "a@example.org", recipients, "Subject: x\n\ny", quick());
    EXPECT_EQ(raw.status, SmtpStatus::recipientsRefused) << raw.error;
    SmtpResult mime = smtpSendMime({peer.server(), "", ""}, "a@example.org", recipients,
                                   {"a@example.org", recipients.back(), "s", "t", {}}, quick());
    EXPECT_EQ(mime.status, SmtpStatus::recipientsRefused) << mime.error;
  }
  EXPECT_TRUE(peer.messages().empty());
}

// The first text is well formed and leads to a port where nobody listens; the others cannot be
// read as a server at all. Callers see the same status for both kinds. The port cases sit at the
// edges: 0 and 65536 lie just outside the valid range of 1 to 65535.
TEST(SmtpClient, ServerTextsThatReachNoServer) {
  const std::string closed = "127.0.0.1:" + std::to_string(closedPort());
  const std::vector<std::string> servers = {
      closed,
      "",
      ":25",
      "127.0.0.1:",
      "127.0.0.1:0",
      "127.0.0.1:65536",
      "127.0.0.1:2x",
      "127.0.0.1/evil",
      "user@127.0.0.1",
      "127.0.0.1 25",
      "[::1",
      "[::1]x",
  };
  for (const std::string& text : servers) {
    SmtpServer server{text, kLogin, kPassword};
    SmtpResult sent = smtpSendMime(server, "a@example.org", {"b@example.org"},
                                   {"a@example.org", "b@example.org", "s", "t", {}}, quick());
    EXPECT_EQ(sent.status, SmtpStatus::unreachable) << text << ": " << sent.error;
    EXPECT_EQ(smtpLogin(server, quick()).status, SmtpStatus::unreachable) << text;
    // The password was part of the request, yet it must not turn up in the error even when the
    // server text is malformed.
    EXPECT_EQ(sent.error.find(kPassword), std::string::npos);
  }
}

// A peer that accepts the connection and never says a word: the exchange ends because its time limit
// fires (the error says so, and it did not end before the limit), and it does end, well within a
// generous bound over the limit rather than hanging. No claim on speed: only which limit ended it.
TEST(SmtpClient, ServerThatNeverAnswersEndsWithinTheLimit) {
  SilentServer silent;
  const SmtpLimits limits{std::chrono::seconds(1), std::chrono::seconds(2), nullptr};
  // The total limit of 2 seconds plus 30 gives 32, which leaves room for a slow machine while
  // still catching a hang.
  const auto generous = limits.total + std::chrono::seconds(30);
  SmtpServer server{silent.server(), kLogin, kPassword};
  const std::vector<std::pair<const char*, std::function<SmtpResult()>>> calls = {
      {"login", [&] { return smtpLogin(server, limits); }},
      {"send", [&] { return smtpSendRaw(server, "a@example.org", {"b@example.org"}, "x", limits); }},
  };
  for (const auto& [name, call] : calls) {
    // A steady clock, so that a change of the system time cannot distort the measured span.
    const auto start = std::chrono::steady_clock::now();
    const SmtpResult r = call();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, SmtpStatus::unreachable) << name << ": " << r.error;
    EXPECT_NE(lower(r.error).find("timed out"), std::string::npos) << name << ": " << r.error;
    // The connect limit is the shorter of the two, so this lower bound holds whichever limit ended
    // the exchange.
    EXPECT_GE(took, limits.connect) << name;
    EXPECT_LT(took, generous) << name;
  }
}

// The flag is set before the call starts. The peer is silent and the limits are long, so neither a
// reply nor a timeout ends the exchange first, and the status is failed rather than the
// unreachable of a timeout. The limits hold a pointer to the flag, so it must live until the call
// returns.
TEST(SmtpClient, CancelledExchangeFails) {
  SilentServer silent;
  std::atomic<bool> cancel{true};
  SmtpLimits limits{std::chrono::seconds(30), std::chrono::seconds(60), &cancel};
  SmtpResult r = smtpLogin({silent.server(), "", ""}, limits);
  EXPECT_EQ(r.status, SmtpStatus::failed) << r.error;
}

}  // namespace
}  // namespace domivo::rpc
