// The calendar handler's family lists against a real store file: identifiers, saving, editing,
// deleting, publishing, and what a failing change leaves behind (in memory, in the file, and after
// the next unrelated commit).
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "handler/calendar/calendar_handler.h"
#include "odb/store.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_obj.h"
#include "records/calendar/event_parts.h"
#include "records/lists/category.h"
#include "records/lists/list_maker_item.h"
#include "records/lists/list_map_obj.h"
#include "testing/records_fixture.h"

namespace domivo::handler::calendar {
namespace {
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

constexpr double kNow = 1797345678.25;
const Value kT0("1797345678.25");
const Value kT1("1797345678.26");
const Value kT2("1797345678.27");

// Searched for as a literal part of stdout and of the log, so its uneven spacing has to match the
// handler's text exactly.
constexpr const char* kSaveError = "error : class  calendar handler ;method   saveListEvent ;";

// A list item value array with the mandatory positions only.
Value item(const std::string& title, const Value& id, const std::string& list,
           const std::string& date = "12/05/2026", const std::string& time = "9:00a") {
  // There are 19 values, and the tests overwrite some by position: 1 is the description, 3 the
  // member names, 4 the identifier and 12 the list name. Identifier "0" asks for a new one, while
  // any other text has to name an item already stored.
  return Value::newList({title, title + " desc", "ListMakerItem", Value::newList({"Ann"}), id, "", 0, 0, 0, 0,
                         0, 1, list, time, "10:00a", date, date, "", 1});
}

// A list definition array.
Value definition(const std::string& name, const std::string& shortKey) {
  // Nine values, and one fewer is refused. Position 1 is the short key, where an empty text means
  // that no key is mapped, and position 2 holds the keywords.
  return Value::newList({name, shortKey, "kw", "notes", "Public", "", "", "No", "No"});
}

// An edit description: moves ("id,short"), the definition, delete-all flag, identifiers to delete.
Value editOf(Value moves, Value def, const char* deleteAll, Value deletions) {
  // The handler reads by position: 3 moves, 4 definition, 5 flag, 6 deletions. The first three
  // stay empty because these tests don't use them. The flag is the text "true" or "false", not a
  // number.
  return Value::newList({"", "", "", std::move(moves), std::move(def), deleteAll, std::move(deletions)});
}

Value list(std::initializer_list<Value> items) { return Value::newList(items); }

// Runs the list operations with the clock pinned, so that identifiers can be predicted exactly.
// Only "Events" is seeded; the list definitions and the short key map come into being through the
// operations under test. Tests usually change data through call(), then reopen() to drop the
// objects in memory, and read back through the handler or the helpers, which fetch the records
// again each time.
class CalendarListsTest : public testsupport::RecordsTest {
 protected:
  testsupport::StoreLock lock_;  // held for the test, as the dispatcher holds it for a request
  // The base fixture goes first, since seeding needs its store. The clock is pinned before any
  // test body can ask for an identifier.
  void SetUp() override {
    RecordsTest::SetUp();
    clock::setForTesting([] { return kNow; });
    testsupport::seedRootKeys({{"Events", Value(std::make_shared<records::EventListObj>())}});
    handler_ = std::make_unique<CalendarHandler>();
  }
  // The clock override is global to the process, so it has to be cleared here, or later tests in
  // the same program would still read kNow.
  void TearDown() override {
    handler_.reset();
    clock::setForTesting(nullptr);
  }

  Value call(const std::string& method, Value args = Value::newList()) {
    return handler_->processRequest(method, args);
  }

  // The caller's thread is the only one touching the store here; callers that hold the lock call it too.
  std::shared_ptr<records::EventListObj> events() {
    // Looked up from the root on every call, because a pointer kept across reopen() would still
    // refer to the old connection's object.
    return odb::getConn()->root()->getItem("Events").as<records::EventListObj>();
  }

  // The identifiers of a list's item order, read from the records themselves.
  Value orderIds(const std::string& name) {
    // Answers nothing when the list has no order at all, but an empty list when the order exists
    // without items. Tests depend on the difference: deleting a list removes its order, while
    // deleting its last item leaves an empty one.
    testsupport::StoreLock lock;
    Value ids = Value::newList();
    const Value* order = std::as_const(*events()->categoryList().asMap()).find(Value(name));
    if (order == nullptr) return Value();
    for (const Value& it : std::as_const(*order->asList()).items()) {
      ids.asList()->append(it.asRecord()->get("eventID"));
    }
    return ids;
  }

  // Everything the lists keep, as text: entries with their field maps, orders, definitions, short keys.
  std::string snapshot() {
    // Snapshots are compared as plain text, so a change in the sequence of entries or orders
    // counts as a difference, not only a change in their values. Each root key is checked first,
    // since any of them may be absent.
    testsupport::StoreLock lock;
    auto root = odb::getConn()->root();
    std::string out;
    if (root->has_key("Events")) {
      auto ev = root->getItem("Events").as<records::EventListObj>();
      for (const auto& [id, entry] : *ev->eventList().asMap()) {
        out += id.repr() + " " + entry.as<records::EventObj>()->toDict().repr() + "\n";
      }
      for (const auto& [name, order] : *ev->categoryList().asMap()) {
        out += "order " + name.repr() + ":";
        for (const Value& it : std::as_const(*order.asList()).items())
          out += " " + it.asRecord()->get("eventID").str();
        out += "\n";
      }
    }
    if (root->has_key("listEvents")) {
      for (const auto& [name, def] : *root->getItem("listEvents").as<records::Category>()->list().asMap()) {
        // One test plants a text where a definition record belongs. Such a value is printed as it
        // is, because converting it to a record would fail inside the helper.
        Value shown = def.isRecord() ? def.as<records::CategoryItem>()->toDict() : def;
        out += "definition " + name.repr() + " " + shown.repr() + "\n";
      }
    }
    if (root->has_key("listMapObj")) {
      out += "keys " + root->getItem("listMapObj").as<records::listMapObj>()->mapList().repr() + "\n";
    }
    return out;
  }

  // Reads the store anew from its file.
  void reopen() { odb::resetConnectionForTesting(); }

  // The lists are as `before` in memory, and in the file after the next unrelated commit.
  void expectUnchanged(const std::string& before) {
    // Memory is compared first, while whatever the failed call left is still there. Committing the
    // unrelated "flag" key would then carry any leftover change into the file, and reopening
    // exposes it. "flag" itself is not part of the snapshot, so it does not disturb the
    // comparison.
    EXPECT_EQ(snapshot(), before) << "in memory";
    testsupport::seedRootKeys({{"flag", 1}});
    reopen();
    EXPECT_EQ(snapshot(), before) << "in the file after the next commit";
  }

  bool logHas(const std::string& text) {
    for (const auto& line : logTexts()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Two lists: "Groceries" (short key "groc") with milk, bread, eggs, and "Chores" (short key "ch")
  // with one item. Answers the grocery identifiers.
  Value seedTwoLists() {
    // With the pinned clock the groceries get .25, .26 and .27 and the chore gets .28, four
    // entries in total. Later size checks count down from that four.
    Value ids =
        call("saveListEventArr", list({list({item("milk", "0", "Groceries"), item("bread", "0", "Groceries"),
                                             item("eggs", "0", "Groceries")}),
                                       definition("Groceries", "groc")}));
    call("saveListEventArr", list({list({item("sweep", "0", "Chores")}), definition("Chores", "ch")}));
    return ids;
  }

  std::unique_ptr<CalendarHandler> handler_;
};

// The clock stands still, so only the stepping rule keeps identifiers apart. Within a batch each
// item follows the one before it; a new batch starts again from the clock reading and steps over
// what is taken, so the chore goes from .25 past .26 and .27 to .28.
TEST_F(CalendarListsTest, ABatchOfNewItemsGetsDistinctIncreasingIdentifiers) {
  Value ids = seedTwoLists();
  EXPECT_EQ(ids, list({kT0, kT1, kT2}));
  EXPECT_EQ(orderIds("Groceries"), ids);
  // The chores list, saved in the same clock reading, skips every identifier already given out.
  EXPECT_EQ(orderIds("Chores"), list({"1797345678.28"}));

  reopen();
  EXPECT_EQ(orderIds("Groceries"), ids);
  Value milk = call("getListEntry", list({"Groceries"})).asList()->at(0);
  EXPECT_EQ(milk.asMap()->get("EventName"), Value("milk"));
  EXPECT_EQ(milk.asMap()->get("EventID"), kT0);
  EXPECT_EQ(milk.asMap()->get("Category"), Value("Groceries"));
  // The item array contains no "1w", so this value is filled in on the way to the record rather
  // than copied from the caller.
  EXPECT_EQ(milk.asMap()->get("RepeatType"), Value("1w"));
  EXPECT_EQ(milk.asMap()->get("StartDate"), Value("12/05/2026"));
  EXPECT_EQ(milk.asMap()->get("details"), Value(""));
  EXPECT_EQ(milk.asMap()->get("TaskFlag"), Value("0"));
}

// The candidate is the clock reading, or the previous identifier plus 0.01 when that one is not
// older than the reading. It then moves on in 0.01 steps while it is taken. With previous .25 and
// .26 taken, the result is .27. A previous of -1 stands for none.
TEST_F(CalendarListsTest, NewIdentifierFollowsThePreviousOneAndSkipsTakenOnes) {
  struct Case {
    const char* name;
    Value previous;
    std::vector<std::string> taken;
    Value expected;
  };
  const Case cases[] = {
      {"no previous", -1, {}, kT0},
      {"previous older than now", Value("1797345000.5"), {}, kT0},
      {"previous equal to now", kT0, {}, kT1},
      {"previous ahead of now", Value("1797345999.99"), {}, Value("1797346000.0")},
      {"now taken", -1, {"1797345678.25", "1797345678.26"}, kT2},
      {"previous plus step taken", kT0, {"1797345678.26"}, kT2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new, empty container for each case; otherwise the identifiers saved by earlier cases would
    // count as taken and shift the expected values.
    testsupport::seedRootKeys({{"Events", Value(std::make_shared<records::EventListObj>())}});
    {
      testsupport::StoreLock lock;
      for (const auto& id : c.taken)
        events()->addEvent(id, std::make_shared<records::ListMakerItem>("taken"));
      odb::getConn()->commit();
    }
    // Called directly rather than by name, since the previous identifier is the second argument
    // that the batch save normally supplies.
    EXPECT_EQ(handler_->saveListEvent(item("new", "0", "L"), c.previous), c.expected);
  }
}

TEST_F(CalendarListsTest, SavingAnExistingItemKeepsItsIdentifierPlaceCancelledDaysAndDescription) {
  Value ids = seedTwoLists();
  {
    testsupport::StoreLock lock;
    auto bread = events()->eventList().asMap()->get(kT1).as<records::ListMakerItem>();
    // Written straight to the record, so that the save below has cancelled days which it could
    // lose.
    bread->setExceptDates(
        list({Value(std::make_shared<records::EventPeriodObj>("12/12/2026", "", "12/12/2026", ""))}));
    odb::getConn()->commit();
  }
  // Carrying a stored identifier instead of "0" turns the save into an update of that item.
  Value changed = item("rye bread", kT1, "Groceries");
  changed.asList()->at(1) = "ignored description";
  const std::vector<Value> entryOrder = events()->eventList().asMap()->keys();
  EXPECT_EQ(call("saveListEvent", list({changed})), kT1);
  EXPECT_EQ(events()->eventList().asMap()->keys(), entryOrder);  // views list entries in this order

  reopen();
  EXPECT_EQ(orderIds("Groceries"), ids);
  Value bread = call("getListEntry", list({"Groceries"})).asList()->at(1);
  EXPECT_EQ(bread.asMap()->get("EventName"), Value("rye bread"));
  // The array sent another description, yet the stored one stays; only the title was taken over.
  EXPECT_EQ(bread.asMap()->get("EventDesc"), Value("bread desc"));
  Value cancelled = bread.asMap()->get("ExceptDates");
  ASSERT_EQ(cancelled.asList()->size(), 1u);
  EXPECT_EQ(cancelled.asList()->at(0).asMap()->get("StartDate"), Value("12/12/2026"));
}

TEST_F(CalendarListsTest, SavingAListUnderAnExistingNameKeepsItsDefinitionAndAppendsItems) {
  seedTwoLists();
  // Differs from the stored definition in both short key and keywords, because the two are treated
  // differently: the keywords are dropped, the key is still mapped.
  Value other = definition("Groceries", "groc2");
  other.asList()->at(2) = "other keywords";
  Value ids = call("saveListEventArr", list({list({item("jam", "0", "Groceries")}), other}));
  // The answer names just the items of this call, not the three that the list already had.
  ASSERT_EQ(ids.asList()->size(), 1u);
  EXPECT_EQ(orderIds("Groceries").asList()->size(), 4u);
  EXPECT_EQ(orderIds("Groceries").asList()->at(3), ids.asList()->at(0));
  Value def = call("getListEventcate", list({"Groceries"}));
  EXPECT_EQ(def.asMap()->get("Keywords"), Value("kw"));
  EXPECT_EQ(def.asMap()->get("updateAuto"), Value("No"));
  // A new short key is mapped to the list even though the definition was kept.
  EXPECT_EQ(call("checkListKey", list({"groc2"})), Value("Groceries"));
}

// Item arrays that cannot be saved: each answers nothing, logs the failure, and changes nothing.
TEST_F(CalendarListsTest, ABadItemArrayIsRefusedWholeAndLogged) {
  seedTwoLists();
  struct Case {
    const char* name;
    Value array;
    const char* kind;
  };
  // Each array below breaks one position of an otherwise valid item, so the logged kind of error
  // can be tied to that position.
  Value shortArray = item("short", "0", "Groceries");
  shortArray.asList()->pop();
  Value membersNotList = item("members", "0", "Groceries");
  membersNotList.asList()->at(3) = "Ann";
  Value listNameNotText = item("name", "0", "Groceries");
  listNameNotText.asList()->at(12) = Value::newList();
  Value idNotText = item("id", "0", "Groceries");
  idNotText.asList()->at(4) = Value::newMap();
  // The identifier 1700000000.5 lies below the pinned clock, so no save in these tests hands it
  // out and it reliably stands for a missing item. The kind column is the text printed ahead of
  // the handler's own error line.
  const Case cases[] = {
      {"18 values", shortArray, "IndexError ==> "},
      {"member names not a list", membersNotList, "TypeError ==> "},
      {"list name not a text", listNameNotText, "TypeError ==> "},
      {"identifier not a text", idNotText, "TypeError ==> "},
      {"no stored item", item("ghost", "1700000000.5", "Groceries"), "KeyError ==> "},
      {"not a list", Value("milk"), "TypeError ==> "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = snapshot();
    CaptureStdout();
    EXPECT_TRUE(call("saveListEvent", list({c.array})).isNone());
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find(c.kind), std::string::npos) << out;
    EXPECT_NE(out.find(kSaveError), std::string::npos) << out;
    EXPECT_TRUE(logHas(kSaveError));
    // This also keeps the cases independent: each one ends with the same lists it started from,
    // now read from the file.
    expectUnchanged(before);
  }
}

// A bad item does not undo its batch. Its neighbours are saved and committed, and its place in the
// answer stays empty, so the caller can still match answers to items by position.
TEST_F(CalendarListsTest, AFailingItemInABatchAnswersNothingInItsPlace) {
  Value bad = item("bad", "0", "Groceries");
  bad.asList()->at(3) = "Ann";
  Value ids = call("saveListEventArr",
                   list({list({item("milk", "0", "Groceries"), bad, item("eggs", "0", "Groceries")}),
                         definition("Groceries", "")}));
  // The item after the failing one is numbered as the first of a batch: now, stepped past milk.
  EXPECT_EQ(ids, list({kT0, Value(), kT1}));
  EXPECT_TRUE(logHas(kSaveError));
  reopen();
  // Only the two good items enter the order, with no gap for the failed one.
  EXPECT_EQ(orderIds("Groceries"), list({kT0, kT1}));
  EXPECT_EQ(call("getKeyCategory"), Value::newMap());  // an empty short key is not mapped
}

// Unlike a bad item, a bad definition or an items argument that is not a list stops the call
// before anything is stored. The definition here has eight values instead of nine.
TEST_F(CalendarListsTest, ABadDefinitionSavesNothing) {
  seedTwoLists();
  const std::string before = snapshot();
  Value shortDefinition = list({"New", "nk", "kw", "notes", "Public", "", "", "No"});
  EXPECT_TRUE(call("saveListEventArr", list({list({item("x", "0", "New")}), shortDefinition})).isNone());
  EXPECT_TRUE(call("saveListEventArr", list({"not items", definition("New", "nk")})).isNone());
  expectUnchanged(before);
}

// An edit does not update in place. Items that remain are saved again under new identifiers, a
// moved item becomes a copy in the target list, and the old entries are dropped. Callers therefore
// cannot go on using the identifiers they sent.
TEST_F(CalendarListsTest, EditMovesAnItemDeletesOneAndRebuildsTheRest) {
  Value ids = seedTwoLists();
  const Value milk = ids.asList()->at(0), bread = ids.asList()->at(1), eggs = ids.asList()->at(2);
  Value chores = orderIds("Chores");
  // The client's arrays name the items that remain (milk renamed, eggs); bread is deleted; eggs moves.
  Value arrays = list({item("whole milk", milk, "Groceries"), item("eggs", eggs, "Groceries")});
  // A move is the item's identifier and the target's short key joined by a comma, here
  // "1797345678.27,ch", and the key is resolved to the list "Chores".
  Value edit = editOf(list({eggs.str() + ",ch"}), definition("Groceries", "groc"), "false", list({bread}));
  // 0 means the edit was done, but it is also the answer when no definitions exist at all, so the
  // stored lists have to be checked as well.
  EXPECT_EQ(call("EditListEventArr", list({arrays, edit})), Value(0));

  reopen();
  Value entries = call("getListEntryDict");
  Value groceries = entries.asMap()->get("Groceries");
  // Eggs was named in the arrays and in the moves; the move wins, so it is not kept here as well.
  ASSERT_EQ(groceries.asList()->size(), 1u);
  EXPECT_EQ(groceries.asList()->at(0).asMap()->get("EventName"), Value("whole milk"));
  Value newMilk = groceries.asList()->at(0).asMap()->get("EventID");
  Value choreList = entries.asMap()->get("Chores");
  ASSERT_EQ(choreList.asList()->size(), 2u);
  Value copy = choreList.asList()->at(1);
  EXPECT_EQ(copy.asMap()->get("EventName"), Value("eggs"));
  EXPECT_EQ(copy.asMap()->get("Category"), Value("Chores"));
  // Every identifier is new, distinct, and none of the old ones is left in the container.
  const auto& entriesMap = *events()->eventList().asMap();
  // The new identifiers must differ from the old ones too. Reusing one would make an outdated
  // reference point at another item.
  for (const Value& old : {milk, bread, eggs}) EXPECT_FALSE(entriesMap.has(old)) << old.str();
  EXPECT_NE(newMilk, copy.asMap()->get("EventID"));
  EXPECT_TRUE(entriesMap.has(newMilk));
  EXPECT_TRUE(entriesMap.has(copy.asMap()->get("EventID")));
  EXPECT_EQ(entriesMap.size(), 3u);  // whole milk, sweep, the eggs copy
  EXPECT_EQ(call("checkListKey", list({"groc"})), Value("Groceries"));
  EXPECT_EQ(call("getListEventcate", list({"Groceries"})).asMap()->get("listShortName"), Value("groc"));
}

// Items with the same title and the same time are told apart by identifier only.
TEST_F(CalendarListsTest, EditKeepsItemsThatShareTitleAndTime) {
  Value ids =
      call("saveListEventArr", list({list({item("milk", "0", "Groceries"), item("milk", "0", "Groceries"),
                                           item("milk", "0", "Groceries")}),
                                     definition("Groceries", "groc")}));
  Value arrays = Value::newList();
  const char* titles[] = {"milk", "oat milk", "milk"};
  // Only the middle title changes, so an edit that matched items by title or time would mix up the
  // first and third or lose one of them.
  for (int i = 0; i < 3; ++i) arrays.asList()->append(item(titles[i], ids.asList()->at(i), "Groceries"));
  EXPECT_EQ(call("EditListEventArr", list({arrays, editOf(Value::newList(), definition("Groceries", "groc"),
                                                          "false", Value::newList())})),
            Value(0));
  reopen();
  Value saved = call("getListEntry", list({"Groceries"}));
  ASSERT_EQ(saved.asList()->size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(saved.asList()->at(i).asMap()->get("EventName"), Value(titles[i]));
  EXPECT_EQ(events()->eventList().asMap()->size(), 3u);
}

// Each edit below fails partway through its checks; none may leave a half-change behind.
TEST_F(CalendarListsTest, AFailingEditChangesNothing) {
  // All cases share these lists and identifiers, which works only because every failing edit
  // leaves them as they were.
  Value ids = seedTwoLists();
  const Value milk = ids.asList()->at(0), bread = ids.asList()->at(1), eggs = ids.asList()->at(2);
  Value all = list(
      {item("milk", milk, "Groceries"), item("bread", bread, "Groceries"), item("eggs", eggs, "Groceries")});
  Value def = definition("Groceries", "groc");
  Value shortItem = item("eggs", eggs, "Groceries");
  shortItem.asList()->pop();
  struct Case {
    const char* name;
    Value arrays;
    Value edit;
  };
  // Several cases put valid work ahead of the fault. "short item array last" has a good item, a
  // good move and a good deletion before the broken array, so an edit that applied steps while
  // still checking would show up in the snapshot. A repeated deletion, or an item both listed and
  // deleted, is refused rather than merged.
  const Case cases[] = {
      {"deleted item missing", all, editOf(Value::newList(), def, "false", list({"1700000000.5"}))},
      {"deleted twice", all, editOf(Value::newList(), def, "false", list({bread, bread}))},
      {"listed item missing", list({item("milk", milk, "Groceries"), item("x", "1700000000.5", "Groceries")}),
       editOf(Value::newList(), def, "false", Value::newList())},
      {"listed item also deleted", all, editOf(Value::newList(), def, "false", list({bread}))},
      {"short item array last", list({item("milk", milk, "Groceries"), shortItem}),
       editOf(list({milk.str() + ",ch"}), def, "false", list({bread}))},
      {"unknown short key", all, editOf(list({eggs.str() + ",nope"}), def, "false", Value::newList())},
      {"move without short key", all, editOf(list({eggs.str()}), def, "false", Value::newList())},
      {"short definition", all, editOf(Value::newList(), list({"Groceries"}), "false", Value::newList())},
      {"delete list with a missing item", list({item("x", "1700000000.5", "Groceries")}),
       editOf(Value::newList(), def, "true", Value::newList())},
      {"deletions not a list", all, editOf(Value::newList(), def, "false", Value("bread"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = snapshot();
    CaptureStdout();
    EXPECT_TRUE(call("EditListEventArr", list({c.arrays, c.edit})).isNone());
    std::string out = GetCapturedStdout();
    // The kind of error differs from case to case, so only the separator between kind and message
    // is looked for.
    EXPECT_NE(out.find(" ==> "), std::string::npos) << out;
    expectUnchanged(before);
  }
}

// Many deletions in one edit, in a container large enough to be stored in chunks (the container is
// rebuilt rather than erased from one by one).
TEST_F(CalendarListsTest, EditDeletingManyItemsKeepsEveryOtherEntry) {
  constexpr int kCount = 300;
  seedTwoLists();
  Value arrays = Value::newList();
  for (int i = 0; i < kCount; ++i) arrays.asList()->append(item("i" + std::to_string(i), "0", "Big"));
  Value ids = call("saveListEventArr", list({arrays, definition("Big", "big")}));
  Value kept = Value::newList();
  Value deleted = Value::newList();
  std::vector<std::string> keptTitles;
  for (int i = 0; i < kCount; ++i) {
    Value id = ids.asList()->at(i);
    // Keeps every third item, numbers 0, 3, up to 297: 100 kept and 200 deleted, interleaved so
    // that removals fall throughout the container.
    if (i % 3 == 0) {
      keptTitles.push_back("i" + std::to_string(i));
      kept.asList()->append(item(keptTitles.back(), id, "Big"));
    } else {
      deleted.asList()->append(id);
    }
  }
  EXPECT_EQ(call("EditListEventArr",
                 list({kept, editOf(Value::newList(), definition("Big", "big"), "false", deleted)})),
            Value(0));
  reopen();
  std::vector<std::string> titles;
  Value entries = call("getListEntry", list({"Big"}));
  for (const Value& e : std::as_const(*entries.asList()).items()) {
    titles.push_back(e.asMap()->get("EventName").asString());
  }
  // Compares the whole sequence, so the rebuilt list must also keep the original order of the
  // items.
  EXPECT_EQ(titles, keptTitles);
  // The two small lists' four items and the kept ones, each under its own identifier.
  EXPECT_EQ(events()->eventList().asMap()->size(), 4u + keptTitles.size());
  // This covers the kept items as well, since they were saved again under new identifiers.
  for (const Value& id : std::as_const(*ids.asList()).items())
    EXPECT_FALSE(events()->eventList().asMap()->has(id));
  EXPECT_EQ(call("getListEntry", list({"Groceries"})).asList()->size(), 3u);
}

// With the flag "true" the items in the arrays go along with those in the deletions. Milk and eggs
// are in one and bread in the other, so all three entries disappear, together with the order, the
// definition and the short key.
TEST_F(CalendarListsTest, EditCanDeleteTheWholeList) {
  Value ids = seedTwoLists();
  Value arrays =
      list({item("milk", ids.asList()->at(0), "Groceries"), item("eggs", ids.asList()->at(2), "Groceries")});
  EXPECT_EQ(call("EditListEventArr", list({arrays, editOf(Value::newList(), definition("Groceries", "groc"),
                                                          "true", list({ids.asList()->at(1)}))})),
            Value(0));
  reopen();
  EXPECT_TRUE(orderIds("Groceries").isNone());
  EXPECT_EQ(events()->eventList().asMap()->size(), 1u);  // the chore list's item
  EXPECT_EQ(call("getListEventcate", list({"Groceries"})), Value(0));
  EXPECT_EQ(call("checkListKey", list({"groc"})), Value("NOKEY"));
}

TEST_F(CalendarListsTest, DeleteListEventArr) {
  Value ids = seedTwoLists();
  // A missing item: "gone", nothing removed.
  const std::string before = snapshot();
  // Milk exists and comes before the missing item, so this fails if items are removed before all
  // of them have been looked up.
  EXPECT_EQ(call("deleteListEventArr", list({list({item("milk", ids.asList()->at(0), "Groceries"),
                                                   item("x", "1700000000.5", "Groceries")}),
                                             "Groceries", "groc"})),
            Value("gone"));
  expectUnchanged(before);

  // Empty text for the arrays and no short key: the order and definition go, items and key stay.
  EXPECT_EQ(call("deleteListEventArr", list({"", "Groceries"})), Value(1));
  reopen();
  EXPECT_TRUE(orderIds("Groceries").isNone());
  // Nothing refers to the three grocery entries through an order any more, but they stay in the
  // container because no arrays named them.
  EXPECT_EQ(events()->eventList().asMap()->size(), 4u);
  EXPECT_EQ(call("checkListKey", list({"groc"})), Value("Groceries"));

  // With arrays and a short key: the items and the key go too.
  EXPECT_EQ(call("deleteListEventArr",
                 list({list({item("sweep", orderIds("Chores").asList()->at(0), "Chores")}), "Chores", "ch"})),
            Value(1));
  reopen();
  // Four entries less the chore; the grocery items left over from the previous step remain.
  EXPECT_EQ(events()->eventList().asMap()->size(), 3u);
  EXPECT_EQ(call("checkListKey", list({"ch"})), Value("NOKEY"));
}

TEST_F(CalendarListsTest, DeleteSubEventRemovesTheListAndOnlyItsOwnShortKey) {
  seedTwoLists();
  // "ch" maps to Chores, so deleting Groceries under that key leaves the key.
  EXPECT_EQ(call("deleteSubEvent", list({"Groceries", "ch"})), Value(1));
  reopen();
  EXPECT_TRUE(orderIds("Groceries").isNone());
  // Here the entries go with the list, without being named: only the chore is left of the four.
  EXPECT_EQ(events()->eventList().asMap()->size(), 1u);
  EXPECT_EQ(call("getListEventcate", list({"Groceries"})), Value(0));
  EXPECT_EQ(call("checkListKey", list({"ch"})), Value("Chores"));
  EXPECT_EQ(call("checkListKey", list({"groc"})), Value("Groceries"));  // not named: kept

  EXPECT_EQ(call("deleteSubEvent", list({"Chores", "ch"})), Value(1));
  EXPECT_EQ(call("checkListKey", list({"ch"})), Value("NOKEY"));
  // The three answers differ: 1 for a deleted list, nothing when the list has no item order, and
  // "false" when the short key argument is left out.
  EXPECT_TRUE(call("deleteSubEvent", list({"Chores", "ch"})).isNone());  // no item order
  EXPECT_EQ(call("deleteSubEvent", list({"Chores"})), Value("false"));
}

// Only the entries named are erased, while the list's order goes as a whole. Of the three
// identifiers just milk exists; "0" and the unknown one are passed over with a "no key" line
// instead of stopping the call. That leaves three of four entries, with bread and eggs no longer
// in any order.
TEST_F(CalendarListsTest, DeleteEventAndCategAndDeleteListEntry) {
  Value ids = seedTwoLists();
  CaptureStdout();
  EXPECT_EQ(
      call("DeleteEventAndCateg", list({list({ids.asList()->at(0), "0", "1700000000.5"}), "Groceries"})),
      Value("true"));
  EXPECT_NE(GetCapturedStdout().find("no key\n"), std::string::npos);
  reopen();
  EXPECT_TRUE(orderIds("Groceries").isNone());
  EXPECT_EQ(events()->eventList().asMap()->size(), 3u);

  // An item held by two orders leaves both.
  Value sweep = orderIds("Chores").asList()->at(0);
  {
    testsupport::StoreLock lock;
    auto ev = events();
    // Puts the same record into a second order, so that the deletion has to search all orders and
    // not just the item's own category.
    ev->addCategoryList(Value("Also"), ev->eventList().asMap()->get(sweep), -1);
    odb::getConn()->commit();
  }
  EXPECT_EQ(call("deleteListEntry", list({sweep})), sweep);
  reopen();
  // The emptied orders remain as empty lists; the list itself is not removed with its last item.
  EXPECT_EQ(orderIds("Chores"), Value::newList());
  EXPECT_EQ(orderIds("Also"), Value::newList());
  EXPECT_FALSE(events()->eventList().asMap()->has(sweep));
  EXPECT_EQ(call("deleteListEntry", list({sweep})), sweep);  // already gone: still answered
}

TEST_F(CalendarListsTest, PrivatizeRenamesASubscribedList) {
  call("saveListEventArr",
       list({list({item("a", "0", "Subscribed:Recipes")}),
             list({"Subscribed:Recipes", "", "kw", "notes", "Public", "Pat", "Sam", "Yes", "No"})}));
  struct Case {
    const char* name;
    Value newName, previous, expected;
  };
  // The cases build on each other and must stay in this sequence. " Recipes " is trimmed and
  // matched to "Subscribed:Recipes", which is renamed; the next call then finds "Recipes" in place
  // and answers "exist".
  const Case cases[] = {
      {"not a text", Value::newList(), "", "error"},
      {"nothing subscribed under that name", "Cakes", "", Value()},
      {"renamed", " Recipes ", "", "true"},
      {"again", "Recipes", "", "exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call("privatize", list({c.newName, c.previous})), c.expected);
  }
  reopen();
  Value def = call("getListEventcate", list({"Recipes"}));
  EXPECT_EQ(def.asMap()->get("listName"), Value("Recipes"));
  EXPECT_EQ(def.asMap()->get("listType"), Value("Private"));
  EXPECT_EQ(def.asMap()->get("publisher"), Value(""));
  EXPECT_EQ(def.asMap()->get("coPublisher"), Value(""));
  // The old name must be gone from the definitions, and further down from the orders, so that the
  // list is not found under both names.
  EXPECT_EQ(call("getListEventcate", list({"Subscribed:Recipes"})), Value(0));
  Value items = call("getListEntry", list({"Recipes"}));
  ASSERT_EQ(items.asList()->size(), 1u);
  EXPECT_EQ(items.asList()->at(0).asMap()->get("Category"), Value("Subscribed:Recipes"));  // items keep it
  EXPECT_TRUE(orderIds("Subscribed:Recipes").isNone());

  // Another list taken over under a previous name.
  call("saveListEventArr",
       list({list({item("b", "0", "Subscribed:Old")}), definition("Subscribed:Old", "")}));
  // With a previous name given, that one is looked up, so "Subscribed:Old" becomes "Mine". With an
  // empty one, the new name serves for both.
  EXPECT_EQ(call("privatize", list({"Mine", "Old"})), Value("true"));
  EXPECT_EQ(orderIds("Mine").asList()->size(), 1u);

  // A damaged definition found after the checks: "error", and nothing is renamed.
  call("saveListEventArr", list({list({item("c", "0", "Subscribed:Bad")}), definition("Other", "")}));
  {
    testsupport::StoreLock lock;
    auto registry = odb::getConn()->root()->getItem("listEvents").as<records::Category>();
    // The map is changed in place inside the registry record, so the record is marked as changed
    // before the commit; that is what gets the planted text written to the file.
    registry->list().asMap()->set(Value("Subscribed:Bad"), Value("not a definition"));
    registry->markChanged();
    odb::getConn()->commit();
  }
  const std::string before = snapshot();
  CaptureStdout();
  EXPECT_EQ(call("privatize", list({"Bad", ""})), Value("error"));
  EXPECT_NE(GetCapturedStdout().find("TypeError ==> "), std::string::npos);
  // The items' order under "Subscribed:Bad" was sound, so a rename that moved it before reading
  // the definition would be caught here.
  expectUnchanged(before);
}

TEST_F(CalendarListsTest, PublishingAndTypesAndTableIdentifiers) {
  Value ids = seedTwoLists();
  EXPECT_TRUE(call("savePublisherName", list({" Pat ", "Groceries  ", " Sam"})).isNone());
  // -1 is the answer for a changed type, and nothing is the answer for an unknown list.
  EXPECT_EQ(call("updateListEventType", list({"Groceries", "Family"})), Value(-1));
  EXPECT_TRUE(call("updateListEventType", list({"Nope", "Family"})).isNone());
  EXPECT_TRUE(
      call("saveTableEventId", list({"Groceries", list({ids.asList()->at(2).str() + " , row-7"})})).isNone());
  reopen();
  Value def = call("getListEventcate", list({"Groceries"}));
  // The names were sent with blanks around them, and the list name with blanks after it; all are
  // trimmed before use.
  EXPECT_EQ(def.asMap()->get("publisher"), Value("Pat"));
  EXPECT_EQ(def.asMap()->get("coPublisher"), Value("Sam"));
  // The definition was saved with "No", so naming a publisher is what marks the list as shared.
  EXPECT_EQ(def.asMap()->get("isShared"), Value("Yes"));
  EXPECT_EQ(def.asMap()->get("listType"), Value("Family"));
  EXPECT_EQ(call("getListEntry", list({"Groceries"})).asList()->at(2).asMap()->get("tableEventId"),
            Value("row-7"));

  // A missing item: nothing changes, not even the items named before it.
  const std::string before = snapshot();
  // The first pair is valid and the second names a missing item, so row-1 must not be stored
  // either.
  call("saveTableEventId",
       list({"Groceries", list({ids.asList()->at(0).str() + ",row-1", std::string("1700000000.5,row-2")})}));
  expectUnchanged(before);
}

TEST_F(CalendarListsTest, ReadingDefinitionsAndKeys) {
  // An empty item array still saves the definition, so these lists exist without any items.
  call("saveListEventArr", list({Value::newList(), definition("Beach", "b")}));
  call("saveListEventArr", list({Value::newList(), definition("apples", "")}));
  call("saveListEventArr", list({Value::newList(), definition("Cider", "c")}));
  Value defs = call("getListEventArr");
  ASSERT_EQ(defs.asList()->size(), 3u);
  // Definitions come sorted by name without regard to case; sorting by character code would put
  // "apples" last.
  const char* byName[] = {"apples", "Beach", "Cider"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(defs.asList()->at(i).asMap()->get("listName"), Value(byName[i]));
  // Two parallel lists in the order of saving, not sorted, with an empty text where a list has no
  // short key. The map form checked next leaves such lists out.
  EXPECT_EQ(call("getListEventArrKeys"), list({list({"Beach", "apples", "Cider"}), list({"b", "", "c"})}));
  EXPECT_EQ(call("getKeyCategory"), Value::newMap({{"Beach", "b"}, {"Cider", "c"}}));
  EXPECT_EQ(call("getListKeys"), Value::newList());  // no list has items

  struct Case {
    const char* method;
    Value arg, expected;
  };
  // "true" means that the name is still free. Trailing blanks are ignored but case counts, so
  // "Beach  " is taken while "beach" is not.
  const Case cases[] = {
      {"isListNameValid", "Beach  ", "false"}, {"isListNameValid", "beach", "true"},
      {"checkListKey", "", "NOKEY"},           {"checkListKey", "b", "Beach"},
      {"checkListKey", "zz", "NOKEY"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(call(c.method, list({c.arg})), c.expected) << c.method << " " << c.arg.repr();
}

TEST_F(CalendarListsTest, AnswersWithoutRegistryOrShortKeyMap) {
  struct Case {
    const char* method;
    Value args, expected;
  };
  // The empty answers are not uniform: 0, nothing, "NOKEY" or "true", depending on the method.
  // These calls only look things up or give up early, so the order of the cases does not matter.
  const Case cases[] = {
      {"getListEventArr", Value::newList(), 0},
      {"getListEventcate", list({"x"}), 0},
      {"getListEventArrKeys", Value::newList(), Value()},
      {"getKeyCategory", Value::newList(), "NOKEY"},
      {"checkListKey", list({"x"}), "NOKEY"},
      {"isListNameValid", list({"x"}), "true"},
      {"EditListEventArr", list({Value::newList(), Value::newList()}), 0},
      {"updateListEventType", list({"x", "Private"}), Value()},
      {"privatize", list({"x", ""}), Value()},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.method, c.args), c.expected) << c.method;

  // The changing operations create both, empty.
  EXPECT_TRUE(call("deleteSubEvent", list({"x", "k"})).isNone());
  reopen();
  EXPECT_EQ(call("getListEventArr"), Value::newList());
  EXPECT_EQ(call("getKeyCategory"), Value::newMap());
}

}  // namespace
}  // namespace domivo::handler::calendar
