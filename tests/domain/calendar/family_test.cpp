// The family as the calendar reads it: the primary page's members, their records' colours, the zip.
#include "domain/calendar/family.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "base/errors.h"
#include "odb/store.h"
#include "records/household/user_data.h"
#include "records/setup/setup_page_list_obj.h"
#include "testing/records_fixture.h"
#include "testing/scratch_store.h"

namespace domivo::domain::calendar {
namespace {

class CalendarFamilyTest : public testsupport::RecordsTest {
 protected:
  Value pageStore(Value familyinfo) {
    auto pages = std::make_shared<records::SetupPageListObj>();
    pages->addPageDetail("familyinfo", std::move(familyinfo));
    return Value(pages);
  }
  static Value member(const char* name, Value colour) {
    auto user = records::UserData::newMember(name, "");
    user->setPreferedColor(std::move(colour));
    return Value(user);
  }
};

TEST_F(CalendarFamilyTest, MembersInThePagesOrderWithTheirColoursAndTheZip) {
  testsupport::seedRootKeys(
      {{"Setup", pageStore(Value::newMap(
                     {{"UserArr", Value::newList({"Jane", "Bob", "Ann", 7})}, {"ZipCode", "01581"}}))},
       {"Jane", member("Jane", "#ff0000")},
       {"Bob", member("Bob", "")},
       {"Ann", Value("not a member record")}});
  MutexLock lock(odb::storeMutex());  // after seeding, which takes it itself
  const StoreToken store = StoreToken::takenHere();
  const Family family = readFamily(store);
  ASSERT_EQ(family.members.size(), 4u);
  EXPECT_EQ(family.names(), (std::vector<std::string>{"Jane", "Bob", "Ann", "7"}));
  EXPECT_EQ(family.members[0].colour, "#ff0000");
  EXPECT_EQ(family.members[1].colour, "");
  EXPECT_EQ(family.members[2].colour, "");  // what is stored under the name is no member record
  EXPECT_EQ(family.zipCode, "01581");
  // The names as stored, for readers that show a name of another kind as that kind shows.
  EXPECT_EQ(familyMemberValues(store),
            (std::vector<Value>{Value("Jane"), Value("Bob"), Value("Ann"), Value(7)}));
}

TEST_F(CalendarFamilyTest, WithoutThePrimaryPageThereIsNoFamily) {
  // Seeding takes the store lock itself; each reading holds it only for its own call.
  auto family = [] {
    MutexLock lock(odb::storeMutex());
    return readFamily(StoreToken::takenHere());
  };
  auto memberValues = [] {
    MutexLock lock(odb::storeMutex());
    return familyMemberValues(StoreToken::takenHere());
  };
  EXPECT_THROW(family(), KeyError);  // no set-up page store
  testsupport::seedRootKeys({{"Setup", Value(std::make_shared<records::SetupPageListObj>())}});
  EXPECT_THROW(family(), KeyError);  // no "familyinfo" page
  testsupport::seedRootKeys({{"Setup", pageStore(Value::newMap({{"ZipCode", "01581"}}))}});
  EXPECT_THROW(memberValues(), KeyError);  // no member list
  testsupport::seedRootKeys({{"Setup", pageStore(Value::newMap({{"UserArr", "Jane"}}))}});
  EXPECT_THROW(family(), TypeError);
}

}  // namespace
}  // namespace domivo::domain::calendar
