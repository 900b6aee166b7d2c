/*
 * Exercises the table of record classes and the small registries for list definitions, short keys,
 * locations and location history. The objects live in memory only: each test fills one through its
 * own methods and compares what it holds afterwards, and nothing is committed. Results are mostly
 * compared as ordered lists of texts or keys, so a change of order fails as surely as a change of
 * content. Removing an absent name is reported on stdout, which is why some tests capture the
 * output.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/record.h"
#include "records/lists/category.h"
#include "records/lists/list_map_obj.h"
#include "records/location/location_history_obj.h"
#include "records/location/location_obj.h"
#include "records/records.h"
#include "testing/records_fixture.h"

namespace domivo::records {
namespace {

using testsupport::keysOf;
using testsupport::RecordsTest;

// The value must hold a list, since asList() is dereferenced unchecked.
std::vector<std::string> texts(const Value& list) {
  std::vector<std::string> out;
  for (const Value& v : *list.asList()) out.push_back(v.asString());
  return out;
}

class RegistryTest : public RecordsTest {};

TEST_F(RegistryTest, EveryClassIsRegisteredUnderItsOwnName) {
  const auto& names = recordClassNames();
  // Adding or removing a record class means changing this number too.
  EXPECT_EQ(names.size(), 31u);  // the set-up page store included
  // A set drops duplicates, so equal sizes show that no name is listed twice.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  for (const auto& name : names) {
    RecordPtr r = makeRecord(name);
    // Stops the test before the pointer is used below.
    ASSERT_NE(r, nullptr) << name;
    EXPECT_EQ(r->className(), name);
    EXPECT_FALSE(r->changed()) << name;
  }
  registerRecordClasses();  // again: nothing changes
  EXPECT_EQ(recordClassNames().size(), names.size());
}

TEST_F(RegistryTest, ListDefinitions) {
  Category registry;
  auto first =
      std::make_shared<CategoryItem>("Groceries", "groc", "food", "Jane", "", "Private", "", "No", "Yes");
  auto second = std::make_shared<CategoryItem>("Groceries", "g2", "", "", "", "Private", "", "", "");
  registry.addlist("Groceries", Value(first));
  // The name is taken, so this call must leave the first definition in place; the check below
  // compares object identity, not content.
  registry.addlist("Groceries", Value(second));
  EXPECT_EQ(registry.list().asMap()->get("Groceries").asRecord(), first);

  Value d = first->toDict();
  EXPECT_EQ(keysOf(d),
            (std::vector<std::string>{"listName", "listShortName", "Keywords", "publisher", "coPublisher",
                                      "listType", "listNotes", "isShared", "isPublisher", "updateAuto"}));
  EXPECT_EQ(d.asMap()->get("updateAuto"), Value("No"));

  ::testing::internal::CaptureStdout();
  // The first call removes the entry and prints nothing; the second finds none, which gives the
  // single line expected.
  registry.removelist("Groceries");
  registry.removelist("Groceries");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "no such category\n");
  EXPECT_TRUE(registry.list().asMap()->empty());
}

TEST_F(RegistryTest, ADefinitionStoredBeforeTheSharingFieldsOmitsTheirKeys) {
  // Filling fields through loadField leaves the three later ones unset, and toDict must then skip
  // their keys instead of giving empty values.
  RecordPtr old = makeRecord("CategoryItem");
  old->loadField("listName", "Chores");
  old->loadField("listType", "Private");
  Value d = std::dynamic_pointer_cast<CategoryItem>(old)->toDict();
  EXPECT_EQ(keysOf(d), (std::vector<std::string>{"listName", "listShortName", "Keywords", "publisher",
                                                 "coPublisher", "listType", "listNotes"}));
  EXPECT_EQ(d.asMap()->get("listName"), Value("Chores"));
  old->loadField("isShared", "Yes");  // a later store of the same definition
  EXPECT_EQ(std::dynamic_pointer_cast<CategoryItem>(old)->toDict().asMap()->get("isShared"), Value("Yes"));
}

TEST_F(RegistryTest, ShortKeys) {
  listMapObj keys;
  keys.addmapList("groc", "Groceries");
  keys.addmapList("groc", "Other");
  EXPECT_EQ(keys.mapList().asMap()->get("groc"), Value("Groceries"));
  ::testing::internal::CaptureStdout();
  keys.removemapList("nope");
  keys.removemapList("groc");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "no such category\n");
  EXPECT_TRUE(keys.mapList().asMap()->empty());
}

TEST_F(RegistryTest, LocationsAreLowerCasedAndKeptInOrder) {
  LocationObj places;
  for (const char* p : {"b", "A", "c"}) places.addLocation(p);
  EXPECT_EQ(texts(places.getLocation()), (std::vector<std::string>{"a", "b", "c"}));
  places.addLocation("Park");
  // All three spellings fold to "park", which is stored once.
  places.addLocation("PARK");
  places.addLocation("park");
  EXPECT_EQ(texts(places.getLocation()), (std::vector<std::string>{"a", "b", "c", "park"}));
  EXPECT_TRUE(places.changed());
  // A number is refused before the list is touched, so four entries remain.
  EXPECT_THROW(places.addLocation(3), TypeError);
  EXPECT_EQ(places.getLocation().asList()->size(), 4u);

  // Sorting ignores case but keeps the spelling; plain byte order would give Mall, Zoo, apple.
  Value mixed = Value::newList({"Zoo", "apple", "Mall"});
  EXPECT_EQ(texts(places.sortUserData(mixed)), (std::vector<std::string>{"apple", "Mall", "Zoo"}));
}

TEST_F(RegistryTest, LocationHistory) {
  LocationHistoryObj history;
  history.addToHistory("Soccer", "Mom", "Park");
  // The same event and person share the key "Soccer~Mom", so the later place replaces "Park". An
  // empty person still leaves the tilde, as in "Piano~".
  history.addToHistory("Soccer", "Mom", "Field 2");
  history.addToHistory("Piano", "", "Studio");
  EXPECT_EQ(history.getFromHistory("Soccer", "Mom"), Value("Field 2"));
  EXPECT_EQ(keysOf(history.getLocationHistory()), (std::vector<std::string>{"Soccer~Mom", "Piano~"}));
  EXPECT_THROW(history.getFromHistory("Soccer", "Dad"), KeyError);
}

}  // namespace
}  // namespace domivo::records
