// The set-up handler's page saves against a real store file: what they leave in the member and
// household records, and what survives reopening the store.
#include "handler/setup/setup_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "conf/config.h"
#include "odb/store.h"
#include "records/household/family_data_obj.h"
#include "records/household/household_records.h"
#include "records/household/user_data.h"
#include "records/setup/password_protection.h"
#include "testing/records_fixture.h"
#include "testing/setup_pages.h"

namespace domivo::handler::setup {
namespace {

using testsupport::primaryPage;
using testsupport::texts;

// One row of the personal page as a client would send it. It has no last name, which lets the
// personal page test show that the member's last name is found elsewhere.
Value personalRow(const char* name) {
  return Value::newMap({{"UserName", name},
                        {"url", "p.gif"},
                        {"color", "green"},
                        {"birthday", ""},
                        {"dob", "1/2/1990"},
                        {"sex", "M"},
                        {"homeemail", "m@x"}});
}

// Drives the handler through processRequest by method name, then reads the records straight from
// the root, so that a test checks what was stored and not only what was answered.
class SetupHandlerTest : public testsupport::RecordsTest {
 protected:
  testsupport::StoreLock lock_;  // held for the test, as the dispatcher holds it for a request
  std::shared_ptr<PersistentMap> root() { return odb::getConn()->root(); }
  // Members sit in the root under their plain names, beside "Family", "Events" and "Setup". This
  // shared key space is why the handler has to refuse some member names.
  std::shared_ptr<records::UserData> member(const char* name) {
    return root()->getItem(name).as<records::UserData>();
  }
  // A failed call comes back as a None value and leaves its reason in the log. Some calls, such as
  // saveChangedPassword, answer None on success too, so None alone proves nothing.
  Value call(const char* method, std::initializer_list<Value> args) {
    return handler_.processRequest(method, Value::newList(args));
  }
  // Reads the page store directly and not through getPageDetails, because that call seals an
  // unsealed password on its way out and would hide what is really stored.
  Value storedPasswd() {
    return handler_.getSetupObj()->pageList().asMap()->get("familyinfo").asMap()->get("passwd");
  }
  // Compares whole lines, so the expected text must match to the last character, the double and
  // triple spaces of the failure lines included.
  bool logHas(const std::string& text) const {
    auto lines = logTexts();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  // Declared after lock_, so it is built with the lock already held and destroyed before the lock
  // is released.
  SetupHandler handler_;
};

// Saves the page twice, the second time with one more name: the household is rebuilt from the
// page, but a member who already exists must not be made anew.
TEST_F(SetupHandlerTest, PrimaryPageBuildsHouseholdEventsAndNewMembersOnly) {
  ASSERT_EQ(call("savePrimaryInfo", {"familyinfo", primaryPage(texts({"A", "B"}))}), Value("familyinfo"));
  auto family = root()->getItem("Family").as<records::FamilyDataObj>();
  EXPECT_EQ(family->userNames(), texts({"A", "B"}));
  const ValueList& homes = *family->homeObjArr().asList();
  ASSERT_EQ(homes.size(), 1u);
  auto home = homes.at(0).as<records::HomeObj>();
  EXPECT_EQ(home->type(), Value(0));
  auto address = home->address().as<records::AddressObj>();
  // The street is the first entry of the page's "AddArr"; city and state are split out of the
  // second, which has to hold a comma, as the next test shows.
  EXPECT_EQ(address->street(), Value("1 Elm St"));
  EXPECT_EQ(address->city(), Value("Springfield"));
  EXPECT_EQ(address->state(), Value("IL"));
  EXPECT_EQ(address->phone(), Value("555"));
  EXPECT_EQ(root()->getItem("Events").asRecord()->className(), "EventListObj");

  auto a = member("A");
  // A new member starts from the name alone: the icon is the name with ".gif" added. Texts not yet
  // entered are empty strings, while the vehicle list is None.
  EXPECT_EQ(a->firstName(), Value("A"));
  EXPECT_EQ(a->lastName(), Value(""));
  EXPECT_EQ(a->iconUrl(), Value("A.gif"));
  EXPECT_EQ(a->preferedColor(), Value(""));
  EXPECT_TRUE(a->vehicleArr().isNone());
  // A mark set by hand on the live record. The page does not carry it, so it would be gone if the
  // second save built A again.
  a->setWirelessNo("kept");

  ASSERT_EQ(call("savePrimaryInfo", {"familyinfo", primaryPage(texts({"A", "B", "C"}))}),
            Value("familyinfo"));
  // Compares pointers: it has to be the same object as before, not an equal copy.
  EXPECT_EQ(member("A"), a);
  EXPECT_EQ(member("A")->wirelessNo(), Value("kept"));
  EXPECT_EQ(member("C")->iconUrl(), Value("C.gif"));

  // The store keeps the password sealed, and the page answers it only in that form.
  const Value stored = storedPasswd();
  EXPECT_TRUE(records::isProtected(stored.asString()));
  EXPECT_EQ(records::unprotectPassword(stored.asString()), "pw-123");
  EXPECT_EQ(handler_.getPageDetails("familyinfo").asMap()->get("passwd"), stored);
}

TEST_F(SetupHandlerTest, PrimaryPageWithOneAddressLineLeavesCityAndStateNothing) {
  // The map is shared, not copied, by the two saves below: set() changes it in place between them.
  Value page = primaryPage(texts({"A"}));
  page.asMap()->set("AddArr", texts({"Only street"}));
  call("savePrimaryInfo", {"familyinfo", page});
  auto home = root()
                  ->getItem("Family")
                  .as<records::FamilyDataObj>()
                  ->homeObjArr()
                  .asList()
                  ->at(0)
                  .as<records::HomeObj>();
  auto address = home->address().as<records::AddressObj>();
  EXPECT_EQ(address->street(), Value("Only street"));
  EXPECT_TRUE(address->city().isNone());
  EXPECT_TRUE(address->state().isNone());

  // Two lines, but the second has no comma to split at, so the whole save fails instead of storing
  // half an address.
  page.asMap()->set("AddArr", texts({"x", "no comma here"}));
  EXPECT_TRUE(call("savePrimaryInfo", {"familyinfo", page}).isNone());
  EXPECT_TRUE(logHas("error :  class  setupHandler;  method   savePrimaryInfo;"));
}

// The personal page puts a new record in the member's place. The address book has to move over to
// it, while what the page does not cover goes back to its starting value.
TEST_F(SetupHandlerTest, PersonalPageResetsMemberFieldsAndKeepsContactsAndGroups) {
  call("savePrimaryInfo", {"familyinfo", primaryPage(texts({"A"}))});
  auto before = member("A");
  // Values the save has to clear. Afterwards the vehicles and the employment are None, but the
  // wireless number is an empty string.
  before->setVehicleArr(Value::newList({"car"}));
  before->setEmploymentObj("job");
  before->setWirelessNo("555");
  const Value book = before->addressBook();

  // The second row names A as well but has no other field. The values expected below are those of
  // the first row, so the second must not blank them.
  Value rows = Value::newList({personalRow("A"), Value::newMap({{"UserName", "A"}})});
  ASSERT_EQ(call("savePersonalInfo", {"personal", rows}), Value("personal"));
  auto after = member("A");
  // Different pointers: the member was replaced, not edited in place. Code that holds a member
  // record across this call keeps the old one.
  EXPECT_NE(after, before);
  EXPECT_EQ(after->addressBook(), book);
  // No row carries a last name, and the primary page had left the member's empty, so the save
  // itself has to fill it in.
  EXPECT_EQ(after->lastName(), Value("Doe"));
  EXPECT_EQ(after->iconUrl(), Value("p.gif"));
  EXPECT_EQ(after->preferedColor(), Value("green"));
  EXPECT_EQ(after->dob(), Value("1/2/1990"));
  EXPECT_EQ(after->sex(), Value("M"));
  EXPECT_EQ(after->homeEmailid(), Value("m@x"));
  EXPECT_TRUE(after->vehicleArr().isNone());
  EXPECT_TRUE(after->employmentObj().isNone());
  EXPECT_EQ(after->wirelessNo(), Value(""));
  EXPECT_EQ(after->groupObj()->listGroups(), texts({"Family", "Friends", "Neighbors", "Co-workers"}));
}

// A member is stored under its name, so one called "Events" would overwrite the family's calendar
// record. Both pages that write members have to refuse such a name.
TEST_F(SetupHandlerTest, MemberNamesOfSharedRecordsAreRefused) {
  call("savePrimaryInfo", {"familyinfo", primaryPage(texts({"A"}))});
  const Value events = root()->getItem("Events");
  for (const char* name : {"Events", "Setup", "Family", "Settings"}) {
    SCOPED_TRACE(name);
    // "A" alone would be accepted; one reserved name beside it refuses the whole page.
    EXPECT_TRUE(call("savePrimaryInfo", {"familyinfo", primaryPage(texts({"A", name}))}).isNone());
    EXPECT_TRUE(call("savePersonalInfo", {"personal", Value::newList({personalRow(name), Value::newMap()})})
                    .isNone());
    // The line quotes the name, so one left by an earlier round cannot satisfy this check.
    EXPECT_TRUE(logHas(std::string("ValueError ==> the member name \"") + name +
                       "\" is reserved for the family's shared records"));
  }
  EXPECT_EQ(root()->getItem("Events"), events);
  EXPECT_EQ(root()->getItem("Setup").asRecord()->className(), "SetupPageListObj");
  EXPECT_EQ(root()->getItem("Family").asRecord()->className(), "FamilyDataObj");
  // The refused pages were not kept as page details either: the list of users is still that of the
  // first save.
  EXPECT_EQ(handler_.getPageDetails("familyinfo").asMap()->get("UserArr"), texts({"A"}));
}

// Covers four kinds of saved state: member fields, page details, removed lists and external lists.
TEST_F(SetupHandlerTest, SavedPagesSurviveReopeningTheStore) {
  call("savePrimaryInfo", {"familyinfo", primaryPage(texts({"A"}))});
  call("savePreferenceInfo",
       {"preferences", Value::newList({Value::newMap(
                           {{"UserName", "A"}, {"urlh", "h"}, {"color", "c"}, {"wirelessno", "9"}})})});
  call("removeList", {"L"});
  call("saveExtList", {"cat", "n", texts({"x"})});
  {
    testsupport::StoreLock lock;
    // Drops the process connection, so the reads below come from the file and not from records
    // still in memory.
    odb::resetConnectionForTesting();
  }
  EXPECT_EQ(member("A")->wirelessNo(), Value("9"));
  // Opening the password needs the key file as well, so this also shows that the key outlives the
  // connection.
  EXPECT_EQ(
      records::unprotectPassword(handler_.getPageDetails("familyinfo").asMap()->get("passwd").asString()),
      "pw-123");
  // Pages are listed in the order they were saved; removeList and saveExtList add none.
  EXPECT_EQ(call("getVisitedPageList", {}), texts({"familyinfo", "preferences"}));
  EXPECT_EQ(call("getRemovedList", {}), Value::newMap({{"L", "yes"}}));
  EXPECT_EQ(call("getExtList", {"cat"}), Value::newMap({{"n", texts({"x"})}}));
}

// What the client sends back in "passwd" and what the store then keeps: the page as it was answered,
// or with the field left empty, keeps the stored password; a new text is sealed.
TEST_F(SetupHandlerTest, PrimaryPageSavedBackKeepsItsPasswordUnlessANewOneIsSent) {
  ASSERT_EQ(call("savePrimaryInfo", {"familyinfo", primaryPage(texts({"A"}))}), Value("familyinfo"));
  const Value first = storedPasswd();
  struct Case {
    const char* what;
    Value sent;
    const char* opens;  // the stored password afterwards
    bool same;          // the stored value unchanged
  };
  // The order matters: the cases share one store, and the first two expect "pw-123", so the case
  // that changes the password comes last.
  const Case cases[] = {
      {"as answered", call("getPageDetails", {"familyinfo"}).asMap()->get("passwd"), "pw-123", true},
      {"left empty", Value(""), "pw-123", true},
      {"a new one", Value("N3w-pw"), "N3w-pw", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Value page = primaryPage(texts({"A"}));
    page.asMap()->set("passwd", c.sent);
    // Read again in each round, because a case is judged against the value just before its own
    // save and not against the first one.
    const Value before = storedPasswd();
    ASSERT_EQ(call("savePrimaryInfo", {"familyinfo", page}), Value("familyinfo"));
    // With same set, the stored text must be identical. Sealing the same password afresh would
    // still open to "pw-123" but could fail here.
    EXPECT_EQ(storedPasswd() == before, c.same);
    EXPECT_EQ(records::unprotectPassword(storedPasswd().asString()), c.opens);
  }
  EXPECT_NE(storedPasswd(), first);
  EXPECT_EQ(appLog().find("N3w-pw"), std::string::npos);
}

// A lost key file: the page is still answered (sealed), and saving it back never replaces the sealed
// value with one sealed under a new key, so putting the key file back opens it again. Only a password
// entered again makes a new key.
TEST_F(SetupHandlerTest, LostKeyFileKeepsTheSealedPasswordUntilItIsEnteredAgain) {
  ASSERT_EQ(call("savePrimaryInfo", {"familyinfo", primaryPage(texts({"A"}))}), Value("familyinfo"));
  const Value sealed = storedPasswd();
  // The key file's bytes, kept in memory so that the very same key can be put back after the file
  // is removed.
  std::string key;
  {
    std::ifstream in(records::keyFilePath(), std::ios::binary);
    key.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(records::keyFilePath());

  // Answering the page must work without the key: a password that is already sealed is passed on
  // as it stands.
  Value shown = call("getPageDetails", {"familyinfo"});
  ASSERT_TRUE(shown.isMap());
  EXPECT_EQ(shown.asMap()->get("passwd"), sealed);
  // Saves the page both ways a client may return it, first with the sealed text, then with an
  // empty field. Neither may touch the stored value or create a key file.
  ASSERT_EQ(call("savePrimaryInfo", {"familyinfo", shown}), Value("familyinfo"));
  shown.asMap()->set("passwd", "");
  ASSERT_EQ(call("savePrimaryInfo", {"familyinfo", shown}), Value("familyinfo"));
  EXPECT_EQ(storedPasswd(), sealed);
  EXPECT_FALSE(std::filesystem::exists(records::keyFilePath()));

  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the next line needs the key.
  std::ofstream(records::keyFilePath(), std::ios::binary) << key;
  EXPECT_EQ(records::unprotectPassword(storedPasswd().asString()), "pw-123");

  std::filesystem::remove(records::keyFilePath());
  // The answer is None although the call succeeds; the check on the next line is what proves that
  // the password was stored.
  EXPECT_TRUE(call("saveChangedPassword", {"familyinfo", "Again-7"}).isNone());
  EXPECT_EQ(records::unprotectPassword(storedPasswd().asString()), "Again-7");
  const std::vector<std::string> lines = logTexts();
  // Looks for part of the line only, so the words before "was missing" are left open.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("was missing: a new key is made for the password entered now") != std::string::npos;
  }));
}

// A password stored before passwords were sealed is answered sealed too, never in the clear.
TEST_F(SetupHandlerTest, UnsealedStoredPasswordIsAnsweredSealed) {
  // Written straight into the page store, past the handler's save calls, which would have sealed
  // the password.
  handler_.getSetupObj()->addPageDetail("familyinfo",
                                        Value::newMap({{"passwd", "old-plain"}, {"LName", "Doe"}}));
  // Mail settings hold one map per member, so here the password lies one level deeper than in
  // "familyinfo" and the sealing has to reach it there.
  handler_.getSetupObj()->addPageDetail(
      "mailsettings",
      Value::newMap({{"Ann", Value::newMap({{"smtppassw", "old-smtp"}, {"UserName", "Ann"}})}}));
  const Value family = call("getPageDetails", {"familyinfo"});
  const Value mail = call("getPageDetails", {"mailsettings"});
  const std::string passwd = family.asMap()->get("passwd").asString();
  const std::string smtp = mail.asMap()->get("Ann").asMap()->get("smtppassw").asString();
  EXPECT_TRUE(records::isProtected(passwd) && records::isProtected(smtp)) << passwd << " " << smtp;
  EXPECT_EQ(records::unprotectPassword(passwd), "old-plain");
  EXPECT_EQ(records::unprotectPassword(smtp), "old-smtp");
  EXPECT_EQ(family.asMap()->get("LName"), Value("Doe"));
  // The page store itself is not changed by answering.
  EXPECT_EQ(handler_.getSetupObj()->pageList().asMap()->get("familyinfo").asMap()->get("passwd"),
            Value("old-plain"));
}

TEST_F(SetupHandlerTest, UnknownExternalListCategoryWritesTheFailureLines) {
  // With one category stored, the failure below is about the unknown name and not about a store
  // without external lists.
  call("saveExtList", {"cat", "n", texts({"x"})});
  EXPECT_TRUE(call("getExtList", {"other"}).isNone());
  EXPECT_TRUE(logHas("KeyError ==> other"));
  EXPECT_TRUE(logHas("error :  class  setupHandler;  method   getExtList;"));
}

// Either end of the copy may be missing, the target folder or the picture itself. Both give error
// number 2, ENOENT, and the same pair of log lines.
TEST_F(SetupHandlerTest, FailedPictureCopyIsAnIOError) {
  conf::Config config = conf::current();
  config.defaultImageDir = dir().string() + "/ui/";  // its "images" folder does not exist
  config.profilesDir = dir().string() + "/home";
  conf::replace(config);
  std::filesystem::create_directories(dir() / "home/ann/Pictures");
  const std::string picture = dir().string() + "/home/ann/Pictures/p.gif";
  std::ofstream(picture) << "GIF89a";
  const struct {
    std::string path;
    std::string because;
  } cases[] = {
      {picture, "the picture folder is missing"},
      {dir().string() + "/home/ann/Pictures/missing.gif", "the picture is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.because);
    // The log grows through both cases. Searching only from this point on keeps the second case
    // from passing on the first one's lines.
    const size_t before = logTexts().size();
    EXPECT_TRUE(call("copyImg", {c.path}).isNone());
    auto lines = logTexts();
    auto kind =
        std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
                     [](const std::string& line) { return line.rfind("IOError ==> [Errno 2] ", 0) == 0; });
    // Both iterators are checked before use: the error line has to exist, and the line naming the
    // method has to follow it directly.
    ASSERT_NE(kind, lines.end());
    ASSERT_NE(kind + 1, lines.end());
    EXPECT_EQ(*(kind + 1), "error :  class  setupHandler;  method   copyImg;");
  }
}

}  // namespace
}  // namespace domivo::handler::setup
