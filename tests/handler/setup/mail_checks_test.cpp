// The set-up's test mail in text-message mode against a real store and a real SMTP server (aiosmtpd):
// the sender comes from the member's mail settings, the settings maps gate it, and a member without
// settings is the operation's own failure. A stored (protected) password logs in like a plain one.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "handler/setup/setup_handler.h"
#include "odb/root_keys.h"
#include "odb/store.h"
#include "records/root_keys.h"
#include "records/setup/password_protection.h"
#include "testing/records_fixture.h"
#include "testing/scratch_store.h"
#include "testing/smtp_peer_process.h"

namespace domivo::handler::setup {
namespace {

using testsupport::SmtpPeerProcess;

constexpr char kLogin[] = "mum";
// An unusual text, so that finding it in the log or console output can only mean the password was
// written there.
constexpr char kPassword[] = "Hq-40v!secret";

class MailChecksTest : public testsupport::RecordsTest {
 protected:
  // A password sealed as the set-up pages store it.
  static std::string sealed(const char* plain) {
    testsupport::StoreLock lock;
    return records::protectPassword(plain);
  }
  Value call(const char* method, std::initializer_list<Value> args) {
    MutexLock lock(odb::storeMutex());
    ::testing::internal::CaptureStdout();
    Value out = handler_.processRequest(method, Value::newList(args));
    console_ += ::testing::internal::GetCapturedStdout();
    return out;
  }
  bool logHas(const std::string& text) const {
    auto lines = logTexts();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  void TearDown() override {
    std::string log;
    for (const std::string& line : logTexts()) log += line + "\n";
    EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
    EXPECT_EQ(console_.find(kPassword), std::string::npos) << console_;
  }

  static Value testMap(const std::string& server, const std::string& password, const char* member = "Mum") {
    return Value::newMap({{"userName", member},
                          {"servername", server},
                          {"smtpuname", kLogin},
                          {"smtppassw", password},
                          {"emailAddress", " 5551234@sms.example.org "},
                          {"message", "  Pick up milk  "}});
  }
  static void seedSettings(bool mail, bool reminders) {
    Value mailRow = Value::newMap({{"UserName", "Mum"}, {"mailadd", "mum@example.org"}});
    if (mail) testsupport::seedRootKeys({{records::kEmailReminder, Value::newMap({{"mum", mailRow}})}});
    if (reminders)
      testsupport::seedRootKeys({{records::kSettings, Value::newMap({{"mum", Value::newMap({})}})}});
  }

  SetupHandler handler_;
  std::string console_;
};

TEST_F(MailChecksTest, TextModeSendsFromTheMembersMailAddress) {
  SmtpPeerProcess peer({std::make_pair(kLogin, kPassword), {}});
  seedSettings(true, true);
  for (const std::string& password : {std::string(kPassword), sealed(kPassword)}) {
    SCOPED_TRACE(records::isProtected(password) ? "stored password" : "plain password");
    Value answer = call("testMail", {"SMS", testMap(peer.server(), password)});
    ASSERT_TRUE(answer.isInt());
    EXPECT_EQ(answer.asInt(), 1);
    testsupport::PeerMessage got = peer.messages().back();
    EXPECT_EQ(got.mailFrom, "mum@example.org");
    EXPECT_EQ(got.rcptTos, std::vector<std::string>{"5551234@sms.example.org"});
    EXPECT_EQ(got.login, std::optional<std::string>(kLogin));
    EXPECT_EQ(got.data, "From: mum@example.org\r\nTo: 5551234@sms.example.org\r\n\r\nPick up milk\r\n");
  }
  EXPECT_TRUE(logHas("info : SMTP Return Code : 235"));
}

// Which of the two settings maps the store holds: (mail settings, reminder settings).
class MailChecksWithoutMapsTest : public MailChecksTest,
                                  public ::testing::WithParamInterface<std::pair<bool, bool>> {};

TEST_P(MailChecksWithoutMapsTest, TextModeAnswersNothing) {
  SmtpPeerProcess peer({});
  seedSettings(GetParam().first, GetParam().second);
  // A missing map gives None, not a numeric code, and the server must receive nothing.
  EXPECT_TRUE(call("testMail", {"SMS", testMap(peer.server(), "")}).isNone());
  EXPECT_TRUE(peer.messages().empty());
}

// These are the three combinations with at least one map missing; the one with both is covered by
// the sending test above.
INSTANTIATE_TEST_SUITE_P(MissingMaps, MailChecksWithoutMapsTest,
                         ::testing::Values(std::make_pair(false, false), std::make_pair(true, false),
                                           std::make_pair(false, true)));

TEST_F(MailChecksTest, TextModeForAMemberWithoutMailSettingsAnswersThree) {
  SmtpPeerProcess peer({});
  seedSettings(true, true);
  // Both maps exist but neither has an entry for Dad, so the answer is the code 3 and not the None
  // of a missing map.
  Value answer = call("testMail", {"SMS", testMap(peer.server(), "", "Dad")});
  ASSERT_TRUE(answer.isInt());
  EXPECT_EQ(answer.asInt(), 3);
  EXPECT_TRUE(logHas("error :  class  setupHandler;  method   testMail;"));
  EXPECT_TRUE(peer.messages().empty());
}

}  // namespace
}  // namespace domivo::handler::setup
