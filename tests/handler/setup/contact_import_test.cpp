// Contact import from the set-up pages and the matching of typed names to contacts, against a real
// store file: the text rules as tables, then what an import or a groups save leaves in a member's
// address book and groups.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "conf/config.h"
#include "handler/setup/contact_names.h"
#include "handler/setup/setup_handler.h"
#include "odb/store.h"
#include "records/addressbook/address_book_obj.h"
#include "records/addressbook/contact.h"
#include "records/addressbook/group_obj.h"
#include "records/household/user_data.h"
#include "testing/records_fixture.h"
#include "testing/setup_pages.h"

namespace domivo::handler::setup {
namespace {

// Ten digits in total trigger the format, and the text around them is then dropped, as in "call
// 508 555 1234 now". Seven or eleven digits leave the input exactly as typed.
TEST(ContactNamesTest, FormatPhoneOnlyForTenDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"508.555.1234", "(508) 555-1234"},         {"5085551234", "(508) 555-1234"},
      {"(508) 555 1234 ", "(508) 555-1234"},      {"555-1234", "555-1234"},
      {"1-508-555-1234", "1-508-555-1234"},       {"", ""},
      {"call 508 555 1234 now", "(508) 555-1234"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(formatPhone(in), out) << in;
}

// The last word is the last name and the rest is the first name, so "  Mary Ann  Jones " gives
// "JonesMary Ann". Case is kept. A single word counts as a first name behind the NoLastName
// marker.
TEST(ContactNamesTest, NameKeyIsLastNameThenFirstName) {
  const std::pair<const char*, const char*> cases[] = {{"john smith", "smithjohn"},
                                                       {"  Mary Ann  Jones ", "JonesMary Ann"},
                                                       {"Grandma", "NoLastNameGrandma"},
                                                       {" Grandma ", "NoLastNameGrandma"},
                                                       {"", "NoLastName"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(nameKey(in), out) << in;
}

// One row of an imported contact file, 34 cells, with the given cells set.
std::string csvRow(const std::map<int, std::string>& cells, int count = 34) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    // A cell without an entry still gets its comma, so later cells keep their column: 34 cells
    // give 33 commas. Cell text is not quoted, so a comma inside a cell would shift the columns
    // after it.
    auto it = cells.find(i);
    if (it != cells.end()) out += it->second;
  }
  return out + "\n";
}

class ContactImportTest : public testsupport::RecordsTest {
 protected:
  testsupport::StoreLock lock_;  // held for the test, as the dispatcher holds it for a request
  void SetUp() override {
    RecordsTest::SetUp();
    conf::Config config = conf::current();
    config.importDir = dir().string();  // the files of these tests are written there
    conf::replace(config);
    ASSERT_EQ(call("savePrimaryInfo", {"familyinfo", testsupport::primaryPage(testsupport::texts({"Ann"}))}),
              Value("familyinfo"));
  }
  void TearDown() override {
    conf::replace(saved_);
    RecordsTest::TearDown();
  }
  std::shared_ptr<PersistentMap> root() { return odb::getConn()->root(); }
  std::shared_ptr<records::UserData> member(const char* name) {
    return root()->getItem(name).as<records::UserData>();
  }
  std::vector<std::string> keysOf(const char* name) {
    std::vector<std::string> out;
    for (const Value& k : *member(name)->addressBookObj()->contactNames().asList())
      out.push_back(k.asString());
    return out;
  }
  Value groupMembers(const char* name, const char* group) {
    return member(name)->groupObj()->groupList().asMap()->get(group);
  }
  Value call(const char* method, std::initializer_list<Value> args) {
    return handler_.processRequest(method, Value::newList(args));
  }
  std::string writeFile(const char* name, const std::string& text) {
    const std::string path = (dir() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  Value importRows(const char* name, const std::string& path) {
    return Value::newList({Value::newMap({{"UserName", name}, {"Uploaddata", "  " + path + " "}})});
  }
  void reopenStore() {
    testsupport::StoreLock lock;
    odb::resetConnectionForTesting();
  }
  // Contacts keyed by last name, first name, phone and mail, for the matching tests.
  void addContacts(const char* name, std::initializer_list<std::pair<const char*, const char*>> people) {
    auto book = member(name)->addressBookObj();
    for (const auto& [last, first] : people) {
      book->addContact(std::string(last) + first + "555" + "x@example.org",
                       std::make_shared<records::Contact>(last, first));
    }
  }

  const conf::Config saved_ = conf::current();
  SetupHandler handler_;
};

TEST_F(ContactImportTest, ImportCleansNamesPhonesAndAmpersandsAndAnswersShortRows) {
  // The first row of a file is taken as a header, so these two titles must not turn up as a
  // contact.
  const std::string header = csvRow({{0, "First"}, {2, "Last"}});
  // The cells used are 0 first name, 2 last name, 4 mail, 8 phone, 21 company and 32 birth date.
  // The second data row has no names and takes the placeholders; the last has 12 cells instead of
  // 34.
  const std::string file = header +
                           csvRow({{0, "Zed"},
                                   {2, "Smith & Co"},
                                   {8, "508.555.1234"},
                                   {4, "z@x"},
                                   {21, "Smith & Sons"},
                                   {32, "1/2/1990 & later"}}) +
                           csvRow({{8, "555-1234"}, {4, "n@x"}}) +
                           csvRow({{0, "al"}, {2, "Brown"}, {8, "1-508-555-1234"}}) +
                           csvRow({{0, "Short"}, {8, "5085550000"}}, 12);
  ASSERT_EQ(member("Ann")->addressBookObj()->contactNames().asList()->size(), 0u);
  const Value answer = call("saveImportAddress", {"import", importRows("Ann", writeFile("c.csv", file))});
  ASSERT_TRUE(answer.isList()) << appLog();
  // The short row is answered with its names filled and its phone formatted, and not imported.
  ASSERT_EQ(answer.asList()->size(), 1u);
  const ValueList& shortRow = *answer.asList()->at(0).asList();
  // The answered row keeps its own length and is not padded to 34 cells.
  ASSERT_EQ(shortRow.size(), 12u);
  EXPECT_EQ(shortRow.at(0), Value("Short"));
  EXPECT_EQ(shortRow.at(2), Value("NoLastName"));
  EXPECT_EQ(shortRow.at(8), Value("(508) 555-0000"));

  reopenStore();
  // Ordered without regard to case, whatever order the file had.
  EXPECT_EQ(keysOf("Ann"),
            (std::vector<std::string>{"Brownal1-508-555-1234", "NoLastNameNoFirstName555-1234n@x",
                                      "Smith  and  CoZed(508) 555-1234z@x"}));
  const ValueMap& contacts = *member("Ann")->addressBookObj()->contacts().asMap();
  // The key joins the cleaned last name, first name, phone and mail. An ampersand becomes " and "
  // while the blanks beside it stay, so "Smith & Co" has two spaces on each side of the word.
  auto zed = contacts.get("Smith  and  CoZed(508) 555-1234z@x").as<records::Contact>();
  EXPECT_EQ(zed->compName(), Value("Smith  and  Sons"));
  EXPECT_EQ(zed->lastname(), Value("Smith  and  Co"));
  EXPECT_EQ(zed->phone(), Value("(508) 555-1234"));
  // The birth date is not cleaned, so its ampersand survives.
  EXPECT_EQ(zed->dob(), Value("1/2/1990 & later"));
  auto nameless = contacts.get("NoLastNameNoFirstName555-1234n@x").as<records::Contact>();
  EXPECT_EQ(nameless->firstname(), Value("NoFirstName"));
  EXPECT_EQ(nameless->lastname(), Value("NoLastName"));
  EXPECT_EQ(handler_.getPageDetails("import").asMap()->get("Ann").asMap()->get("UserName"), Value("Ann"));

  // Importing the same file again leaves the stored contacts as they are.
  zed->setEmail("kept@x");
  // The file yields the same keys as before, and a key already in the book is skipped. Had the
  // contact been replaced, its mail would be z@x again instead of kept@x.
  call("saveImportAddress", {"import", importRows("Ann", writeFile("c.csv", file))});
  EXPECT_EQ(keysOf("Ann").size(), 3u);
  EXPECT_EQ(member("Ann")
                ->addressBookObj()
                ->contacts()
                .asMap()
                ->get("Smith  and  CoZed(508) 555-1234z@x")
                .as<records::Contact>()
                ->email(),
            Value("kept@x"));
}

// A plain file read by its header row gets the same clean-up as the fixed layout; a blank line holds
// no contact and stops nothing.
TEST_F(ContactImportTest, HeaderFileImportsByItsColumnNames) {
  const std::string file =
      "Last Name,First Name,E-mail,Home Phone,Company\n"
      "Smith,John,js@example.org,508.555.1234,Smith & Sons\n"
      "\n"
      ",Grandma,,,\n";
  const Value answer = call("saveImportAddress", {"import", importRows("Ann", writeFile("h.csv", file))});
  ASSERT_TRUE(answer.isList()) << appLog();
  EXPECT_TRUE(answer.asList()->empty());
  reopenStore();
  EXPECT_EQ(keysOf("Ann"),
            (std::vector<std::string>{"NoLastNameGrandma", "SmithJohn(508) 555-1234js@example.org"}));
  auto john = member("Ann")
                  ->addressBookObj()
                  ->contacts()
                  .asMap()
                  ->get("SmithJohn(508) 555-1234js@example.org")
                  .as<records::Contact>();
  EXPECT_EQ(john->compName(), Value("Smith  and  Sons"));
  EXPECT_EQ(john->email(), Value("js@example.org"));
}

TEST_F(ContactImportTest, ImportForANewMemberMakesTheRecordWithTheFamilyName) {
  // The blank first row stands for the header. The data row has nine cells, enough to be answered
  // but too few to be imported, so the member is created with an empty address book.
  const std::string file = csvRow({}) + csvRow({{0, "Zed"}, {2, "Smith"}}, 9);
  const Value answer = call("saveImportAddress", {"import", importRows("Cy", writeFile("c.csv", file))});
  ASSERT_TRUE(answer.isList());
  EXPECT_EQ(answer.asList()->size(), 1u);
  reopenStore();
  EXPECT_EQ(member("Cy")->firstName(), Value("Cy"));
  // The last name is that of the household, not the Smith in the file.
  EXPECT_EQ(member("Cy")->lastName(), Value("Doe"));
  EXPECT_TRUE(keysOf("Cy").empty());
}

// A file that cannot be read, or a row too short to name a person, stops the import; contacts read
// before it stay, still in order.
TEST_F(ContactImportTest, ImportStopsAtUnreadableFilesAndTooShortRows) {
  struct Case {
    const char* what;
    std::string path;
    std::vector<std::string> keys;
  };
  // The rows are in reverse order, so the expected "Aa", "Bb" also proves that contacts were
  // sorted although the import broke off.
  const std::string good = csvRow({{0, "b"}, {2, "B"}}) + csvRow({{0, "a"}, {2, "A"}});
  std::filesystem::create_directory(dir() / "folder.csv");
  // Eight cells stop the import, while the nine-cell row of the test above is merely answered. The
  // row for C after the bad one must not appear, since reading ends there. /dev/zero has no end,
  // so it has to be refused rather than read through.
  const Case cases[] = {
      {"short row",
       writeFile("s.csv", csvRow({}) + good + "a,b,c,d,e,f,g,h\n" + csvRow({{0, "c"}, {2, "C"}})),
       {"Aa", "Bb"}},
      {"empty line",
       writeFile("e.csv", csvRow({}) + good + "\n" + csvRow({{0, "c"}, {2, "C"}})),
       {"Aa", "Bb"}},
      {"missing file", (dir() / "none.csv").string(), {}},
      {"directory", (dir() / "folder.csv").string(), {}},
      {"device", "/dev/zero", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The pointer difference is the case index, giving M0 to M4. A new member for each case keeps
    // contacts of one from showing up in the next.
    const std::string name = std::string("M") + std::to_string(&c - cases);
    EXPECT_TRUE(call("saveImportAddress", {"import", importRows(name.c_str(), c.path)}).isNone());
    // The lookup also shows that the member record exists after a failed import, even when no file
    // could be read.
    EXPECT_EQ(keysOf(name.c_str()), c.keys);
  }
  EXPECT_NE(appLog().find("error :  class  setupHandler;  method   uploadAddressToDB;"), std::string::npos);
  EXPECT_TRUE(call("saveImportAddress", {"import", Value::newList()}).isNone());
}

TEST_F(ContactImportTest, TypedNamesJoinEveryMatchingContactAndTheRestAreAnswered) {
  // "john smith" has to find Smith John and SMITH JOHN2, whose keys begin with smithjohn when case
  // is ignored, but not Smithson Johnny. "Grandma" has to find the contact without a last name and
  // not the one whose last name is Grandma.
  addContacts("Ann", {{"Smith", "John"},
                      {"SMITH", "JOHN2"},
                      {"Smithson", "Johnny"},
                      {"NoLastName", "Grandma"},
                      {"Grandma", "Moses"},
                      {"Jones", "Mary"}});
  Value names = Value::newList({"  john smith ", "Grandma", "Nobody Here"});
  Value rows =
      Value::newList({Value::newMap({{"Group", "Chess"}, {"Ann", Value::newMap({{"groupdt", names}})}})});
  const Value answer = call("saveGroupsInfo", {"groups", rows});
  ASSERT_TRUE(answer.isList()) << appLog();
  // An unmatched name comes back as member, name and group, the same triple that saveAddInfo takes
  // below.
  EXPECT_EQ(answer, Value::newList({Value::newList({"Ann", "Nobody Here", "Chess"})}));

  reopenStore();
  // JOHN2 comes first although it was added second: ignoring case, the keys first differ at "2"
  // against "5".
  EXPECT_EQ(groupMembers("Ann", "Chess"),
            Value::newList({"SMITHJOHN2555x@example.org", "SmithJohn555x@example.org",
                            "NoLastNameGrandma555x@example.org"}));
  // Created by the save without a date.
  EXPECT_FALSE(member("Ann")->groupObj()->createdDate().asMap()->has("Chess"));
  // The page keeps the names as typed, trimmed and including the unmatched one, whereas the group
  // holds contact keys.
  const Value detail = handler_.getPageDetails("groups");
  EXPECT_EQ(detail.asMap()->get("Chess").asMap()->get("Ann").asMap()->get("groupdt"),
            Value::newList({"john smith", "Grandma", "Nobody Here"}));

  // The page's next step adds the unmatched names as contacts of their own, in the group.
  EXPECT_TRUE(call("saveAddInfo", {Value::newList({Value::newList({"Ann", " Mary Jones ", "Friends"}),
                                                   Value::newList({"Ann", "Nobody Here", "Chess"})})})
                  .isNone());
  reopenStore();
  const ValueMap& contacts = *member("Ann")->addressBookObj()->contacts().asMap();
  auto mary = contacts.get("JonesMary").as<records::Contact>();
  EXPECT_EQ(mary->firstname(), Value("Mary"));
  EXPECT_EQ(mary->lastname(), Value("Jones"));
  EXPECT_EQ(mary->email(), Value(""));
  EXPECT_EQ(groupMembers("Ann", "Friends"), Value::newList({"JonesMary"}));
  EXPECT_TRUE(groupMembers("Ann", "Chess").asList()->contains(Value("HereNobody")));
  // Six contacts were added at the start and two by saveAddInfo.
  EXPECT_EQ(call("isContactEmpty", {"Ann"}), Value(8));
}

TEST_F(ContactImportTest, GroupsOfAMemberWithoutRecordFailAtThatMember) {
  addContacts("Ann", {{"Smith", "John"}});
  Value entry = Value::newMap({{"groupdt", Value::newList({"John Smith"})}});
  // Ann stands before Ghost, so her group is handled before the missing record is met.
  Value rows = Value::newList({Value::newMap({{"Group", "Chess"}, {"Ann", entry}, {"Ghost", entry}})});
  EXPECT_TRUE(call("saveGroupsInfo", {"groups", rows}).isNone());
  // Ann's group stays saved although the call as a whole answers None; earlier members are not
  // undone.
  EXPECT_EQ(groupMembers("Ann", "Chess"), Value::newList({"SmithJohn555x@example.org"}));
  EXPECT_TRUE(
      call("saveAddInfo", {Value::newList({Value::newList({"Ghost", "Mary Jones", "Friends"})})}).isNone());
  EXPECT_NE(appLog().find("error :  class  setupHandler;  method   saveAddInfo;"), std::string::npos);
}

TEST_F(ContactImportTest, ContactListAndCount) {
  // A member without a record gives a plain empty list, while a member with an empty book gives a
  // pair of empty list and empty map. Callers have to tell the two shapes apart.
  EXPECT_EQ(call("getContactList", {"Nobody", ""}), Value::newList());
  EXPECT_EQ(call("isContactEmpty", {"Nobody"}), Value(0));
  EXPECT_EQ(call("getContactList", {"Ann", ""}), Value::newList({Value::newList(), Value::newMap()}));
  addContacts("Ann", {{"abbot", "Al"}, {"Baker", "Bo"}});
  const Value all = call("getContactList", {"Ann", ""});
  // An empty letter does not mean the whole book: Baker is stored too, yet only abbot is answered.
  EXPECT_EQ(all.asList()->at(0), Value::newList({"abbotAl555x@example.org"}));
  EXPECT_EQ(all.asList()->at(1).asMap()->get("abbotAl555x@example.org").asMap()->get("FName"), Value("Al"));
  // The letter is matched without regard to case, so "b" finds Baker.
  EXPECT_EQ(call("getContactList", {"Ann", "b"}).asList()->at(0),
            Value::newList({"BakerBo555x@example.org"}));
  EXPECT_EQ(call("getContactList", {"Ann", "z"}), Value::newList({Value::newList(), Value::newMap()}));
  // The count covers the whole book, whatever letter was listed before.
  EXPECT_EQ(call("isContactEmpty", {"Ann"}), Value(2));
}

}  // namespace
}  // namespace domivo::handler::setup
