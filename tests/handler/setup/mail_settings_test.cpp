// The reminder and mail settings pages, the daily mail gate and the installation values, against a
// real store file: what lands in the root maps and page details, what survives reopening the store,
// and that no SMTP password reaches the store open or the application log.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "conf/config.h"
#include "handler/ident/ident.h"
#include "handler/setup/setup_handler.h"
#include "odb/store.h"
#include "records/setup/password_protection.h"
#include "testing/records_fixture.h"

namespace domivo::handler::setup {
namespace {

// The tests search the application log and the raw bytes of the store file for this text, so it
// must be something that would not turn up there by chance.
constexpr const char* kSecret = "Smtp-Secret-4711";

Value reminderRow(const char* name, const char* password = kSecret) {
  return Value::newMap({{"UserName", name},
                        {"sendChanges", "yes"},
                        {"sendChangesSMS", "no"},
                        {"servername", "127.0.0.1:2525"},
                        {"smtpuname", "mailer"},
                        {"smtppassw", password},
                        {"sendCalView", "yes"},
                        {"userCal", "0"}});
}

// Carries no SMTP password, and the reminder page accepts it all the same, so one kind of row can
// drive both saves in SavingAgainReplacesTheWholeMap.
Value mailRow(const char* name, const char* gateway) {
  return Value::newMap({{"UserName", name},
                        {"mailadd", std::string(name) + "@example.org"},
                        {"phoneNo", "5085551234"},
                        {"phoneProvidermail", gateway},
                        {"sendemail", "yes"},
                        {"sendsms", "no"}});
}

Value rowsOf(std::initializer_list<Value> rows) { return Value::newList(rows); }

class MailSettingsTest : public testsupport::RecordsTest {
 protected:
  testsupport::StoreLock lock_;  // held for the test, as the dispatcher holds it for a request
  void TearDown() override {
    ident::setHostAddressForTesting("");
    ident::resetIssuedForTesting();
  }
  std::shared_ptr<PersistentMap> root() { return odb::getConn()->root(); }
  Value call(const char* method, std::initializer_list<Value> args) {
    return handler_.processRequest(method, Value::newList(args));
  }
  void reopenStore() {
    testsupport::StoreLock lock;
    odb::resetConnectionForTesting();
  }
  const ValueMap& rootMap(const char* key) { return *root()->getItem(key).asMap(); }
  // The bytes of the store file and of its journals, as text.
  std::string storeFileText() const {
    std::string out;
    for (const char* suffix : {"", "-wal", "-journal"}) {
      std::ifstream in(storeFile() + suffix, std::ios::binary);
      out.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }

  SetupHandler handler_;
};

TEST_F(MailSettingsTest, ReminderRowsAreKeptUnderLowerCasedNamesWithThePasswordSealed) {
  ASSERT_EQ(call("saveRemindersInfo", {"reminders", rowsOf({reminderRow("AnnMarie"), reminderRow("bob")})}),
            Value("reminders"));
  reopenStore();

  const ValueMap& settings = rootMap("Settings");
  EXPECT_EQ(testsupport::keysOf(root()->getItem("Settings")), (std::vector<std::string>{"annmarie", "bob"}));
  const ValueMap& ann = *settings.get("annmarie").asMap();
  EXPECT_EQ(ann.get("UserName"), Value("AnnMarie"));
  EXPECT_EQ(ann.get("servername"), Value("127.0.0.1:2525"));
  const std::string stored = ann.get("smtppassw").asString();
  EXPECT_TRUE(records::isProtected(stored));
  EXPECT_EQ(records::unprotectPassword(stored), std::optional<std::string>(kSecret));

  // The page detail keeps the name as sent, and answers the password only in its sealed form.
  const Value detail = handler_.getPageDetails("reminders");
  const ValueMap& shown = *detail.asMap()->get("AnnMarie").asMap();
  EXPECT_TRUE(records::isProtected(shown.get("smtppassw").asString()));
  EXPECT_FALSE(detail.asMap()->has("annmarie"));

  // Saving the page again as it was shown does not seal the sealed value a second time.
  ASSERT_EQ(call("saveRemindersInfo", {"reminders", rowsOf({detail.asMap()->get("AnnMarie")})}),
            Value("reminders"));
  EXPECT_EQ(
      records::unprotectPassword(rootMap("Settings").get("annmarie").asMap()->get("smtppassw").asString()),
      std::optional<std::string>(kSecret));

  EXPECT_EQ(appLog().find(kSecret), std::string::npos);
  EXPECT_EQ(storeFileText().find(kSecret), std::string::npos);
}

// Both settings pages replace their whole map: members left out lose their settings, and a row
// without a member name fails the save before anything is replaced.
TEST_F(MailSettingsTest, SavingAgainReplacesTheWholeMap) {
  struct Case {
    const char* method;
    const char* rootKey;
  };
  for (const Case& c : {Case{"saveRemindersInfo", "Settings"}, Case{"saveServerInfo", "EmailReminder"}}) {
    SCOPED_TRACE(c.method);
    ASSERT_EQ(call(c.method, {"page", rowsOf({mailRow("Ann", "a@sms"), mailRow("Bob", "b@sms")})}),
              Value("page"));
    ASSERT_EQ(call(c.method, {"page", rowsOf({mailRow("Bob", "b2@sms")})}), Value("page"));
    EXPECT_EQ(testsupport::keysOf(root()->getItem(c.rootKey)), std::vector<std::string>{"bob"});
    EXPECT_EQ(testsupport::keysOf(handler_.getPageDetails("page")), std::vector<std::string>{"Bob"});

    // The valid row comes first on purpose: a save that wrote rows as it read them would already
    // have put "cy" in the map when the nameless row failed.
    Value broken = rowsOf({mailRow("Cy", "c@sms"), Value::newMap({{"mailadd", "x@example.org"}})});
    EXPECT_TRUE(call(c.method, {"page", broken}).isNone());
    EXPECT_EQ(testsupport::keysOf(root()->getItem(c.rootKey)), std::vector<std::string>{"bob"});
    EXPECT_EQ(testsupport::keysOf(handler_.getPageDetails("page")), std::vector<std::string>{"Bob"});
  }
}

TEST_F(MailSettingsTest, PhoneProviderMailByMemberNameInAnyCase) {
  // Two different misses: before the mail page has been saved the answer is the text "false",
  // while a member unknown to a saved page gets none, as Bob does below.
  EXPECT_EQ(call("getPhoneProviderMail", {"Ann"}), Value("false"));
  call("saveServerInfo", {"mail", rowsOf({mailRow("Ann", "5085551234@sms.example.org")})});
  EXPECT_EQ(call("getPhoneProviderMail", {"ANN"}), Value("5085551234@sms.example.org"));
  EXPECT_EQ(call("getPhoneProviderMail", {"ann"}), Value("5085551234@sms.example.org"));
  EXPECT_TRUE(call("getPhoneProviderMail", {"Bob"}).isNone());
}

TEST_F(MailSettingsTest, ServerListIsStoredAndKeptAsThePageDetail) {
  Value servers = Value::newList({"smtp.example.org", "mail.example.org:587"});
  ASSERT_EQ(call("saveURLInfo", {"servers", servers, Value::newList({"mail.example.org:587", "2"})}),
            Value("servers"));
  reopenStore();
  const Value expected = Value::newMap(
      {{"serverUrl", servers}, {"selectedServerUrl", "mail.example.org:587"}, {"selectedUrlVal", "2"}});
  EXPECT_EQ(root()->getItem("ServerSettings"), expected);
  EXPECT_EQ(handler_.getPageDetails("servers"), expected);
  // The third argument must hold the chosen server and its value. With the value missing the save
  // fails, and the settings stored earlier stay whole.
  EXPECT_TRUE(call("saveURLInfo", {"servers", servers, Value::newList({"only one"})}).isNone());
  EXPECT_EQ(root()->getItem("ServerSettings"), expected);
}

TEST_F(MailSettingsTest, MailDateOpensOncePerDate) {
  struct Step {
    const char* date;
    int answer;
  };
  // The gate remembers one date, not a history. After 7/5/2003 has passed, 7/4/2003 opens again.
  // Blanks around a date do not count, so the padded 7/4/2003 answers 0. An empty date answers 1
  // each time and displaces the remembered date, which is why the last 7/4/2003 opens once more.
  const Step steps[] = {{"7/4/2003", 1}, {"7/4/2003", 0}, {"  7/4/2003 ", 0},
                        {"7/5/2003", 1}, {"7/4/2003", 1}, {"", 1},
                        {"", 1},         {"7/4/2003", 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string("date \"") + s.date + "\"");
    EXPECT_EQ(call("getmaildate", {s.date}), Value(s.answer));
  }
  reopenStore();
  EXPECT_EQ(root()->getItem("mailtodate"), Value("7/4/2003"));
  EXPECT_EQ(call("getmaildate", {"7/4/2003"}), Value(0));
}

TEST_F(MailSettingsTest, InstallationIdentifierIsMadeOnceAndKept) {
  const Value first = call("getAppInfo", {"GUID"});
  ASSERT_TRUE(first.isString());
  EXPECT_EQ(first.asString().size(), 40u);
  EXPECT_EQ(first.asString().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(call("getAppInfo", {"GUID"}), first);
  reopenStore();
  EXPECT_EQ(root()->getItem("guid"), first);
  EXPECT_EQ(call("getAppInfo", {"GUID"}), first);
}

TEST_F(MailSettingsTest, AppInfoOfTheConfiguration) {
  conf::Config config = conf::current();
  config.jabberServerUrl = "chat.example.org/home";
  config.installDir = "/opt/home-server/";
  conf::replace(config);
  struct Case {
    Value which;
    Value answer;
  };
  // Names are matched by exact case, so "guid" is as unknown as "" and answers "error". A question
  // that is not text answers "false". None of these may create the installation identifier, which
  // the check after the loop confirms.
  const Case cases[] = {{"JABBERSERVER", "chat.example.org/home"},
                        {"INSTALLDIR", "/opt/home-server/"},
                        {"guid", "error"},
                        {"", "error"},
                        {Value::newList({"GUID"}), "false"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.which.repr());
    EXPECT_EQ(call("getAppInfo", {c.which}), c.answer);
  }
  EXPECT_FALSE(root()->has_key("guid"));
}

TEST_F(MailSettingsTest, RegistrationIdentifierCarriesTheHostAddressAndIsNotStored) {
  ident::setHostAddressForTesting("192.168.0.7");
  const Value a = call("getreg", {});
  const Value b = call("getreg", {});
  ASSERT_TRUE(a.isString());
  EXPECT_NE(a, b);
  // Characters 16 to 31 hold the address, four hex digits to an octet: 192 is 00c0, 168 is 00a8, 0
  // is 0000 and 7 is 0007.
  EXPECT_EQ(a.asString().substr(16, 16), "00c000a800000007");
  EXPECT_NE(appLog().find("192.168.0.7"), std::string::npos);
  EXPECT_FALSE(root()->has_key("guid"));
}

}  // namespace
}  // namespace domivo::handler::setup
