// The journal view over a real store: the members' journal entries on one day, as the container's
// journal query answers them, and what it refuses.
//
// Jane keeps a diary all September 2003 and a note on the 8th only; Bob keeps none. An appointment on
// the 8th is no journal entry.
#include "domain/calendar/journal.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/errors.h"
#include "odb/root_keys.h"
#include "odb/store.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_parts.h"
#include "records/calendar/journal.h"
#include "records/calendar/simple_entry_obj.h"
#include "testing/records_fixture.h"

namespace domivo::domain::calendar {
namespace {

// SetUp seeds the "Events" root key with a container of two journal entries and one appointment;
// the tests then call journalDay under the store mutex with a token. Seeding takes that mutex
// itself, so it has to be finished before a test locks it. Results are reduced to "title date"
// strings for the table of cases, and compared field map by field map with the container's own
// query. The remaining tests cover a month that is refused and a store that has no container.
Value typeOf(const char* tag) { return Value(std::make_shared<records::EventTypeObj>(tag, "")); }

Value names(std::initializer_list<const char*> list) {
  Value v = Value::newList();
  for (const char* n : list) v.asList()->append(n);
  return v;
}

// The repeat type is "1w" with no days named, yet the diary built over 9/1 to 9/30 is expected on
// the 8th, a Monday, as well as on the 9th and 30th, both Tuesdays.
Value periods(const char* start, const char* end) {
  return Value::newList({Value(std::make_shared<records::EventPeriodObj>(start, "", end, "", "", "1w", ""))});
}

class JournalViewTest : public testsupport::RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    auto events = std::make_shared<records::EventListObj>();
    auto add = [&](const std::shared_ptr<records::EventObj>& e) { events->addEvent(e->eventID(), Value(e)); };
    add(std::make_shared<records::Journal>("Diary", "Diary", typeOf("Journal"),
                                           periods("9/1/2003", "9/30/2003"), names({"Jane"}), 8.5));
    add(std::make_shared<records::Journal>("Note", "Note", typeOf("Journal"), periods("9/8/2003", "9/8/2003"),
                                           names({"Jane"}), 9.5));
    // An appointment takes a bare period, so the single element is taken out of the list. It
    // shares Jane and the 8th with the note, which leaves its kind as the reason it must not be
    // listed.
    add(std::make_shared<records::SimpleEntryObj>(
        "Dentist", "Dentist", typeOf("SimpleEntry"), periods("9/8/2003", "9/8/2003").asList()->at(0),
        Value(std::make_shared<records::PlaceObj>("")), "", names({"Jane"}), "1", "", "", "", ""));
    testsupport::seedRootKeys({{"Events", Value(events)}});
  }

  // Each occurrence's title and start date.
  static std::vector<std::string> listed(const DayList& view) {
    std::vector<std::string> out;
    for (const Occurrence& o : view.occurrences) {
      // A missing title or date becomes "?", so it shows up as a mismatch in the comparison
      // instead of an exception.
      out.push_back(o.title().value_or("?") + " " + o.startDate().value_or("?"));
    }
    return out;
  }
};

TEST_F(JournalViewTest, AnswersTheMembersJournalEntriesOnTheDay) {
  MutexLock lock(odb::storeMutex());  // after seeding, which takes it itself
  const StoreToken store = StoreToken::takenHere();
  struct Case {
    std::vector<std::string> members;
    int day;
    std::vector<std::string> expected;
  };
  // Names match whatever their case, and an empty member list finds nobody's entries, not
  // everybody's. Each occurrence carries the day asked for, not the start of its period: the diary
  // begins on 9/1 but is listed as 09/09/2003. Days that do not exist give an empty view, while a
  // bad month is an error.
  const Case cases[] = {
      {{"JANE"}, 8, {"Diary 09/08/2003", "Note 09/08/2003"}},
      {{"jane"}, 9, {"Diary 09/09/2003"}},
      {{"bob", "Jane"}, 30, {"Diary 09/30/2003"}},
      {{"bob"}, 8, {}},
      {{}, 8, {}},
      {{"jane"}, 31, {}},  // September has no 31st
      {{"jane"}, 0, {}},
      {{"jane"}, 99, {}},
  };
  for (const Case& c : cases) {
    const DayList view = journalDay(store, c.members, c.day, 9, 2003);
    EXPECT_EQ(listed(view), c.expected) << "day " << c.day;
    EXPECT_TRUE(view.leftOut.empty());
  }
  // The occurrences are the container's own field maps, in its order.
  const Value own = odb::getRootData("Events").as<records::EventListObj>()->getJournalForDateAndFilter(
      names({"jane"}), 8, 9, 2003, "all");
  const DayList view = journalDay(store, {"jane"}, 8, 9, 2003);
  // An ASSERT, because the loop below uses one index for both lists.
  ASSERT_EQ(view.occurrences.size(), own.asList()->size());
  for (std::size_t i = 0; i < view.occurrences.size(); ++i) {
    EXPECT_EQ(view.occurrences[i].fields, own.asList()->at(static_cast<int64_t>(i)));
  }
}

TEST_F(JournalViewTest, ARefusedRequestIsAValueErrorAfterTheContainersLines) {
  MutexLock lock(odb::storeMutex());
  const StoreToken store = StoreToken::takenHere();
  ::testing::internal::CaptureStdout();
  // Month 13 is refused, unlike day 99 above. Output is captured around this call alone, so the
  // comparison below covers exactly what the refusal prints.
  EXPECT_THROW(journalDay(store, {"jane"}, 8, 13, 2003), ValueError);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error on getJournalForDateAndFilter\n");
  EXPECT_NE(appLog().find("error :  class  eventListObj;  method   getJournalForDateAndFilter;"),
            std::string::npos);
}

// Has no SetUp of its own, so no test here gets the "Events" key from this fixture.
class JournalWithoutEventsTest : public testsupport::RecordsTest {};

TEST_F(JournalWithoutEventsTest, AStoreWithoutTheContainerIsAKeyError) {
  MutexLock lock(odb::storeMutex());
  EXPECT_THROW(journalDay(StoreToken::takenHere(), {"jane"}, 8, 9, 2003), KeyError);
}

}  // namespace
}  // namespace domivo::domain::calendar
