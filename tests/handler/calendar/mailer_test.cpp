// mailer() and smsmailer() against a real SMTP server (aiosmtpd, testing/smtp_peer.py): the result
// codes with their console and log lines, the default subject and sender, the attachment, the text
// message form, header injection, and that the password reaches neither the log nor the console.
#include "handler/calendar/mailer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testing/scratch_store.h"
#include "testing/smtp_peer_process.h"

namespace domivo::handler::calendar {
namespace {

using testsupport::PeerMessage;
using testsupport::SmtpPeerProcess;
using testsupport::splitPart;
using testsupport::subParts;

constexpr char kLogin[] = "mum";
constexpr char kPassword[] = "Mq-51x!secret";
constexpr char kWrongPassword[] = "Wr-88z!secret";
constexpr char kDad[] = "dad@example.org";

// Ample time for a peer on the same machine, so a slow run does not fail a case by itself. The
// silent server needs shorter limits and gets its own in the table test.
rpc::SmtpLimits quick() { return {std::chrono::seconds(5), std::chrono::seconds(20), nullptr}; }

// A loopback port that takes connections into its backlog and never answers; or, after close(), a
// port with nothing behind it.
class LoopbackPort {
 public:
  // The address is zeroed, so the port is 0 and bind() lets the kernel pick a free one.
  // getsockname() then reads the chosen number back, in network byte order, for server() to
  // publish.
  explicit LoopbackPort(bool listening) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // With a backlog the kernel completes the connection although nobody calls accept(). The
    // client therefore connects and then waits in vain for the SMTP greeting.
    if (listening) ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The number was free a moment ago and now has no listener, so a connection attempt is refused
    // at once instead of timing out.
    if (!listening) {
      ::close(fd_);
      // Marks the descriptor as gone, so the destructor does not close a number that may by then
      // belong to another file.
      fd_ = -1;
    }
  }
  ~LoopbackPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_;
  int port_;
};

// Tests send through send() or sendSms(), which collect all standard output in console_. A call
// made directly to mailer() would escape the password check that runs after each test.
class MailerTest : public ::testing::Test {
 protected:
  // Searches the whole log and everything printed by all sends of the test, for the accepted
  // password as well as the refused one. The check is made even in tests that use neither.
  void TearDown() override {
    for (const char* secret : {kPassword, kWrongPassword}) {
      EXPECT_EQ(store_.appLog().find(secret), std::string::npos) << "password in the application log";
      EXPECT_EQ(console_.find(secret), std::string::npos) << "password on the console";
    }
  }

  // mailer() with its standard output caught: into *console when given, and kept for TearDown's check.
  std::optional<int> send(const MailRequest& request, const rpc::SmtpLimits& limits,
                          std::string* console = nullptr) {
    ::testing::internal::CaptureStdout();
    std::optional<int> code = mailer(request, log_, limits);
    std::string out = ::testing::internal::GetCapturedStdout();
    // Appended, not assigned: a test sends many times, and TearDown() must see the output of each
    // send.
    console_ += out;
    if (console) *console = out;
    return code;
  }
  // Sends with empty login and password, so it suits only a peer that was started without an
  // account. Its console text goes into console_ and is not handed back.
  std::optional<int> sendSms(const std::string& fr, const std::string& to, const std::string& mssg,
                             const std::string& server) {
    ::testing::internal::CaptureStdout();
    std::optional<int> code = smsmailer(fr, to, mssg, server, "", "", log_, quick());
    console_ += ::testing::internal::GetCapturedStdout();
    return code;
  }

  // The application log's text since the last call (or the start).
  std::string takeLog() {
    // The log is read whole each time and logSeen_ is the offset up to which it was already handed
    // out. With 120 characters seen and 180 in the log now, the last 60 are returned and the
    // offset moves to 180. This relies on the log only growing.
    std::string all = store_.appLog();
    std::string out = all.substr(logSeen_);
    logSeen_ = all.size();
    return out;
  }

  // Declared before log_, so the store is created first and destroyed last.
  testsupport::ScratchStore store_{"mailer-test"};
  applog::Log log_;
  std::string console_;
  size_t logSeen_ = 0;
};

// Whether a log text holds line as a whole entry (after its time stamp).
bool hasEntry(const std::string& log, const std::string& line) {
  // The blank in front and the line feed behind anchor the match at both ends: an entry that goes
  // on after "235" does not count as "info : SMTP Return Code : 235".
  return log.find(" " + line + "\n") != std::string::npos;
}

TEST_F(MailerTest, ResultCodesWithTheirConsoleAndLogLines) {
  // peer starts a real SMTP server, closed uses a port without a listener, and silent uses a port
  // that accepts connections but never speaks.
  enum class Server { peer, closed, silent };
  struct Case {
    const char* name;
    Server server;
    // Whether the peer is started with kLogin and kPassword as its account. The login and password
    // below are what the request carries, which may differ from it.
    bool peerLogin;
    const char* login;
    const char* password;
    const char* sender;
    const char* recipient;  // nobody@example.org is refused by the peer
    // No value means mailer() has no result code for the outcome. The table expects that for a
    // refused sender, together with an error line in the log.
    std::optional<int> code;
    const char* console;  // the one console line, or ""
    const char* logLine;  // a line the log must hold, or ""
  };
  // The unreachable cases carry a login on purpose: no return code line is demanded there, since
  // the exchange never gets as far as logging in. The refused sender has two "@" signs, while the
  // refused recipient is a well-formed address that the peer is told to reject.
  const Case cases[] = {
      {"no login", Server::peer, false, "", "", kDad, "b@example.org", kMailSent, "", ""},
      {"login accepted", Server::peer, true, kLogin, kPassword, kDad, "b@example.org", kMailSent, "",
       "info : SMTP Return Code : 235"},
      {"login with blanks around it", Server::peer, true, " mum ", "  Mq-51x!secret ", kDad, "b@example.org",
       kMailSent, "", "info : SMTP Return Code : 235"},
      {"login refused", Server::peer, true, kLogin, kWrongPassword, kDad, "b@example.org", kMailAuthRefused,
       "SMTP SERVER Authentication failed", "info : SMTP Return Code : 535"},
      {"closed port", Server::closed, false, kLogin, kPassword, kDad, "b@example.org", kMailServerUnreachable,
       "Invalid Server Name ", ""},
      {"server never greets", Server::silent, false, kLogin, kPassword, kDad, "b@example.org",
       kMailServerUnreachable, "Invalid Server Name ", ""},
      {"recipient refused", Server::peer, false, "", "", kDad, "nobody@example.org", kMailRecipientsRefused,
       "MAIL NOT SENT ", ""},
      {"recipient refused after login", Server::peer, true, kLogin, kPassword, kDad, "nobody@example.org",
       kMailRecipientsRefused, "MAIL NOT SENT ", "info : SMTP Return Code : 235"},
      {"sender refused", Server::peer, false, "", "", "dad@home@example.org", "b@example.org", std::nullopt,
       "", "error :  class   calendarHandler;  method   mailer ; "},
      {"sender refused after login", Server::peer, true, kLogin, kPassword, "dad@home@example.org",
       "b@example.org", std::nullopt, "", "error :  class   calendarHandler;  method   mailer ; "},
  };
  // Every case runs twice, as an e-mail and as a text message, because kSmsSubject selects the
  // other message form. Codes, console lines and log lines must be the same in both.
  for (const char* subject : {"", kSmsSubject}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (subject[0] ? " (text message)" : " (e-mail)"));
      // Both are optional so that a case starts only the one it needs. They live inside the loop
      // body, so the server is stopped before the next case begins.
      std::optional<SmtpPeerProcess> peer;
      std::optional<LoopbackPort> port;
      std::string server;
      if (c.server == Server::peer) {
        SmtpPeerProcess::Options options;
        if (c.peerLogin) options.login = std::make_pair(kLogin, kPassword);
        options.refuse = {"nobody@example.org"};
        server = peer.emplace(options).server();
      } else {
        server = port.emplace(c.server == Server::silent).server();
      }
      // This case ends only by running into a limit, and it runs once per message form. One and
      // two seconds keep the test short where quick() would make it wait much longer.
      rpc::SmtpLimits limits = c.server == Server::silent ? rpc::SmtpLimits{std::chrono::seconds(1),
                                                                            std::chrono::seconds(2), nullptr}
                                                          : quick();
      // The blanks around the server address are part of every case: mailer() has to trim them
      // before it connects.
      MailRequest request{c.sender, c.recipient, "hello", " " + server + " ",
                          c.login,  c.password,  subject, ""};
      // Drops what earlier cases logged, so that the checks below see the lines of this send
      // alone.
      takeLog();
      std::string console;
      std::optional<int> code = send(request, limits, &console);
      EXPECT_EQ(code, c.code);
      // Compares the complete output, not a part of it. An additional line fails the case, and an
      // empty expectation means that nothing at all may be printed.
      EXPECT_EQ(console, c.console[0] ? std::string(c.console) + "\n" : "");
      std::string log = takeLog();
      if (c.logLine[0]) {
        EXPECT_TRUE(hasEntry(log, c.logLine)) << log;
      }
      // Without a login no authentication may be attempted, so no return code line may appear
      // either.
      if (!c.login[0]) {
        EXPECT_EQ(log.find("SMTP Return Code"), std::string::npos) << log;
      }
      // The peer is new for each case, so its count is exact: one message after kMailSent, none
      // after any refusal.
      if (peer) {
        EXPECT_EQ(peer->messages().size(), code == kMailSent ? 1u : 0u);
      }
    }
  }
}

TEST_F(MailerTest, EmptySubjectAndEmptySenderTakeTheirDefaults) {
  SmtpPeerProcess peer({});
  struct Case {
    const char* sender;
    const char* subject;
    const char* from;  // envelope and header
    const char* subjectHeader;
  };
  // An empty or blank sender is replaced by the recipient, and an empty subject by "Domivo
  // Reminder". The middle row shows that given values are kept, with the blanks around the address
  // removed.
  const Case cases[] = {
      {"", "", "b@example.org", "Domivo Reminder"},
      {"  dad@example.org ", "Picnic", "dad@example.org", "Picnic"},
      {" ", "Picnic", "b@example.org", "Picnic"},
  };
  for (const Case& c : cases) {
    MailRequest request{c.sender, "  b@example.org ", "hello", peer.server(), "", "", c.subject, ""};
    // Has to stop the test on failure, because back() below needs at least one received message.
    ASSERT_EQ(send(request, quick()), kMailSent);
    // One peer serves all cases and keeps every message, so the last one belongs to this case.
    PeerMessage got = peer.messages().back();
    // The envelope sender and the From header travel separately in SMTP, so each is checked; the
    // same goes for the recipient.
    EXPECT_EQ(got.mailFrom, c.from);
    EXPECT_EQ(got.rcptTos, std::vector<std::string>{"b@example.org"});
    testsupport::Part whole = splitPart(got.data);
    EXPECT_EQ(whole.headers["from"], c.from);
    EXPECT_EQ(whole.headers["to"], "b@example.org");
    EXPECT_EQ(whole.headers["subject"], c.subjectHeader);
  }
}

TEST_F(MailerTest, AttachmentTravelsAsBase64CalendarPart) {
  SmtpPeerProcess peer({});
  const std::string vcs =
      "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nDTSTART:20030704T150000Z\r\n"
      "SUMMARY:Parade\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  // The second round has no attachment. The message must still be a multipart one, now with the
  // text as its only part.
  for (const std::string& attachment : {vcs, std::string()}) {
    MailRequest request{"", "b@example.org", "Parade at three\n", peer.server(), "",
                        "", "Parade",        attachment};
    ASSERT_EQ(send(request, quick()), kMailSent);
    std::vector<testsupport::Part> parts = subParts(splitPart(peer.messages().back().data));
    ASSERT_EQ(parts.size(), attachment.empty() ? 1u : 2u);
    // Mail lines end in CRLF on the wire, so the single line feed of the request comes back as two
    // characters.
    EXPECT_EQ(parts[0].body, "Parade at three\r\n");
    if (!attachment.empty()) {
      EXPECT_EQ(parts[1].headers["content-type"], "text/calendar; name=attFile.vcs");
      EXPECT_EQ(testsupport::lower(parts[1].headers["content-transfer-encoding"]), "base64");
      // Decoding must give back the exact bytes, including the CRLF line ends inside the calendar
      // text.
      EXPECT_EQ(testsupport::unbase64(parts[1].body), vcs);
    }
  }
}

TEST_F(MailerTest, TextMessageIsThePlainFormToEveryGatewayAddress) {
  SmtpPeerProcess peer({});
  // The recipient text mixes single blanks, a double blank and a tab, and must yield three
  // addresses with no empty one between them. The body has a line holding only ".", which would
  // end the SMTP data early if it were not escaped in transit.
  MailRequest request{" mum@example.org ",
                      " 5551234@sms.example.org  5559876@sms.example.org\t5550000@sms.example.org ",
                      "  Pick up milk\n.\nthanks \n",
                      peer.server(),
                      "",
                      "",
                      kSmsSubject,
                      ""};
  ASSERT_EQ(send(request, quick()), kMailSent);
  PeerMessage got = peer.messages().at(0);
  EXPECT_EQ(got.mailFrom, "mum@example.org");
  EXPECT_EQ(got.rcptTos, (std::vector<std::string>{"5551234@sms.example.org", "5559876@sms.example.org",
                                                   "5550000@sms.example.org"}));
  // The raw text is compared in full, so an added Subject or MIME header would fail here. Blanks
  // around the body are gone, and each line feed has become CRLF.
  EXPECT_EQ(got.data,
            "From: mum@example.org\r\n"
            "To: 5551234@sms.example.org, 5559876@sms.example.org, 5550000@sms.example.org\r\n"
            "\r\n"
            "Pick up milk\r\n.\r\nthanks\r\n");

  // Called directly, the sender is used as given (trimmed); the subject line never appears.
  ASSERT_EQ(sendSms("dad@example.org", "5551234@sms.example.org", "hi", peer.server()), kMailSent);
  EXPECT_EQ(peer.messages().back().data,
            "From: dad@example.org\r\nTo: 5551234@sms.example.org\r\n\r\nhi\r\n");
}

TEST_F(MailerTest, LineBreaksInSubjectAndSenderAddNoHeaderAndNoRecipient) {
  SmtpPeerProcess peer({});
  MailRequest request{"", "b@example.org", "body", peer.server(), "", "", "Hi\r\nBcc: evil@example.org", ""};
  ASSERT_EQ(send(request, quick()), kMailSent);
  PeerMessage got = peer.messages().back();
  EXPECT_EQ(got.rcptTos, std::vector<std::string>{"b@example.org"});
  testsupport::Part whole = splitPart(got.data);
  EXPECT_FALSE(whole.headers.count("bcc"));
  // The carriage return and the line feed each become one blank, hence two blanks after "Hi". The
  // rest stays as harmless subject text.
  EXPECT_EQ(whole.headers["subject"], "Hi  Bcc: evil@example.org");

  // A recipient text with a line break is one address, never a second recipient.
  MailRequest forged{"", "b@example.org\r\nBcc: evil@example.org", "body", peer.server(), "", "", "x", ""};
  // The result is not checked, since only what reaches the peer matters: the loop below looks at
  // every message received, whether this send succeeded or not.
  send(forged, quick());
  MailRequest sms{"a@example.org\r\nBcc: evil@example.org",
                  "5551234@sms.example.org",
                  "hi",
                  peer.server(),
                  "",
                  "",
                  kSmsSubject,
                  ""};
  send(sms, quick());
  for (const PeerMessage& m : peer.messages()) {
    for (const std::string& to : m.rcptTos) EXPECT_EQ(to.find("evil"), std::string::npos);
    EXPECT_FALSE(splitPart(m.data).headers.count("bcc")) << m.data;
  }
}

}  // namespace
}  // namespace domivo::handler::calendar
