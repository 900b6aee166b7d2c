/*
 * Checks that an address book keeps its key list sorted without regard to case while its map tells
 * keys apart exactly, and that adding, deleting, searching by prefix and sorting keep to this. The
 * prefix search and the sort are also compared with simple reference versions, a linear scan and
 * an exchange sort, on pseudo-random data. Later tests cover the field map of a contact and the
 * group records, where dates and recent members outlive a deleted group. Failing calls do not
 * throw: they answer None or change nothing, and leave two log lines, the error first and then the
 * class and method.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "records/addressbook/address_book_obj.h"
#include "records/addressbook/contact.h"
#include "records/addressbook/group_obj.h"
#include "testing/records_fixture.h"

namespace domivo::records {
namespace {

using testsupport::RecordsTest;

// Copies a list out to plain strings so that whole lists can be compared at once. The items must
// be texts.
std::vector<std::string> texts(const Value& list) {
  std::vector<std::string> out;
  for (const Value& v : *list.asList()) out.push_back(v.asString());
  return out;
}

ContactPtr person(const std::string& last, const std::string& first, const std::string& email = "") {
  return std::make_shared<Contact>(last, first, email);
}

class AddressBookTest : public RecordsTest {
 protected:
  testsupport::StoreLock lock_;  // what a request holds while it works on the records
  // A book holding the keys in the given order of adding.
  AddressBookPtr bookOf(const std::vector<std::string>& keys) {
    auto book = std::make_shared<AddressBookObj>();
    // The key doubles as the last name, so a test can tell from the contact which key it was first
    // filed under.
    for (const auto& k : keys) book->addContact(k, person(k, "x"));
    return book;
  }
};

TEST_F(AddressBookTest, KeysStayInOrderWithoutRegardToCase) {
  auto book = bookOf({"carter", "Brown", "Adams", "baker", "adams2", "Zed", "brown"});
  auto keys = texts(book->contactNames());
  ASSERT_EQ(keys.size(), 7u);
  // Less-or-equal, because "Brown" and "brown" are two keys with the same lower-cased text; their
  // order between themselves is left open.
  for (size_t i = 1; i < keys.size(); ++i) EXPECT_LE(lowerAscii(keys[i - 1]), lowerAscii(keys[i]));
  EXPECT_EQ(book->contacts().asMap()->size(), 7u);
}

TEST_F(AddressBookTest, AddingAnExistingKeyKeepsTheOldContact) {
  auto book = bookOf({"SmithJohn"});
  auto second = person("Other", "Person");
  book->addContact("SmithJohn", second);
  EXPECT_EQ(texts(book->contactNames()), std::vector<std::string>{"SmithJohn"});
  // The last name is still the one bookOf() gave, not "Other", so the second add did not replace
  // the contact.
  EXPECT_EQ(book->contacts().asMap()->get("SmithJohn").as<Contact>()->lastname(), Value("SmithJohn"));
  // Keys are exact: another case is another contact.
  book->addContact("smithjohn", second);
  EXPECT_EQ(book->contacts().asMap()->size(), 2u);
}

TEST_F(AddressBookTest, PrefixSearchTable) {
  auto book = bookOf({"carter", "Brown", "Adams", "baker"});
  ASSERT_EQ(texts(book->contactNames()), (std::vector<std::string>{"Adams", "baker", "Brown", "carter"}));
  // The keys are lower-cased for the comparison but the search text is not: "b" finds "baker" and
  // "Brown", while "B" finds nothing. The empty text matches the whole book, "carters" is longer
  // than the key it resembles, and "0" and "z" fall before and after all the keys.
  struct Case {
    const char* start;
    std::vector<std::string> keys;
  } cases[] = {
      {"b", {"baker", "Brown"}}, {"B", {}},         {"", {"Adams", "baker", "Brown", "carter"}},
      {"a", {"Adams"}},          {"br", {"Brown"}}, {"carter", {"carter"}},
      {"carters", {}},           {"z", {}},         {"0", {}},
  };
  for (const auto& c : cases) {
    Value list = book->getContactListStartingWith(c.start);
    // A search without a match still answers an empty list or map; None is kept for failures.
    ASSERT_TRUE(list.isList()) << c.start;
    EXPECT_EQ(texts(list), c.keys) << c.start;
    Value hash = book->getContactHashStartingWith(c.start);
    ASSERT_TRUE(hash.isMap()) << c.start;
    ASSERT_EQ(hash.asMap()->size(), c.keys.size()) << c.start;
    for (const auto& k : c.keys) {
      EXPECT_EQ(hash.asMap()->get(k).asMap()->get("LName"), Value(k)) << c.start;
    }
  }
  // Finding nothing is a normal answer, so even the empty results above leave no log line.
  EXPECT_TRUE(logTexts().empty());
}

TEST_F(AddressBookTest, PrefixSearchAgreesWithAScanOnALargeBook) {
  // The fixed seed gives the same sequence of numbers on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  // Mixed case makes many keys share a prefix only after lower-casing. "_" lies between "Z" and
  // "a" in ASCII, so it sorts before the letters when they are lower-cased but after the capitals
  // when they are not.
  const char* first[] = {"a", "B", "c", "Ab", "aB", "bA", "ba", "abc", "ABD", "b", "Ca", "cb", "_", "9"};
  auto book = std::make_shared<AddressBookObj>();
  for (int i = 0; i < 600; ++i) {
    std::string key = std::string(first[rng() % std::size(first)]) + first[rng() % std::size(first)] +
                      std::to_string(rng() % 50);
    // A key drawn twice is added twice; the book keeps the first contact.
    book->addContact(key, person(key, ""));
  }
  const auto keys = texts(book->contactNames());
  for (const char* start : {"a", "ab", "abc", "b", "ba", "c", "ca", "_", "9", "x", "", "A"}) {
    std::vector<std::string> want;
    // The scan walks the keys in the book's own order, so the comparison checks the order of the
    // matches as well as their number. The start "A" expects nothing, as no lower-cased key begins
    // with a capital.
    for (const auto& k : keys)
      if (lowerAscii(k).rfind(start, 0) == 0) want.push_back(k);
    EXPECT_EQ(texts(book->getContactListStartingWith(start)), want) << start;
  }
}

TEST_F(AddressBookTest, DeletingContacts) {
  auto book = bookOf({"Adams", "baker"});
  // Deleting an unknown key must leave both the key list and the map as they were, and only log.
  book->deleteContact("Nobody");
  EXPECT_EQ(texts(book->contactNames()), (std::vector<std::string>{"Adams", "baker"}));
  EXPECT_EQ(book->contacts().asMap()->size(), 2u);
  EXPECT_EQ(logTexts(),
            (std::vector<std::string>{"KeyError ==> Nobody",
                                      "error :  class  addressBookobj;  method   deleteContact;"}));

  book->deleteContact("Adams");
  // A delete has to take the key out of the list and the map together; a key left in the list
  // alone makes the hash search fail, as the next test shows.
  EXPECT_EQ(texts(book->contactNames()), std::vector<std::string>{"baker"});
  EXPECT_FALSE(book->contacts().asMap()->has("Adams"));
}

TEST_F(AddressBookTest, ARunKeyWithoutItsContactFailsTheHashSearch) {
  auto book = bookOf({"Adams", "baker"});
  book->contacts().asMap()->erase("baker");  // a broken book: the key list names a missing contact
  // "b" matches "baker" in the key list, but its lookup in the map fails. The whole answer is then
  // None, not a map of the contacts that were found.
  EXPECT_TRUE(book->getContactHashStartingWith("b").isNone());
  auto log = logTexts();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("KeyError ==> ", 0), 0u) << log[0];
  EXPECT_EQ(log[1], "error :  class  addressBookobj;  method   getContactHashStartingWith;");
}

TEST_F(AddressBookTest, BulkImportSortsOnceAtTheEnd) {
  auto book = std::make_shared<AddressBookObj>();
  for (const char* k : {"carter", "Brown", "Adams"}) book->addSetupContact(k, person(k, ""));
  // addSetupContact() leaves the keys in the order of adding, so an import does not pay for
  // sorting at each contact.
  EXPECT_EQ(texts(book->contactNames()), (std::vector<std::string>{"carter", "Brown", "Adams"}));
  book->addSetupContact("Adams", person("Other", ""));  // existing key: kept
  EXPECT_EQ(book->contacts().asMap()->size(), 3u);

  // An import left unfinished is put in order by the next single add.
  book->addContact("baker", person("baker", ""));
  EXPECT_EQ(texts(book->contactNames()), (std::vector<std::string>{"Adams", "baker", "Brown", "carter"}));
}

// A plain exchange sort on the lower-cased texts, as the independent reference for the result.
std::vector<std::string> exchangeSort(std::vector<std::string> v) {
  // Writing i + 1 < size() avoids size() - 1, which would wrap around for an empty list. The >=
  // also swaps equal texts, so {"b", "B"} comes out as {"B", "b"}; callers can rely only on the
  // lower-cased order.
  for (size_t i = 0; i + 1 < v.size(); ++i)
    for (size_t j = i + 1; j < v.size(); ++j)
      if (lowerAscii(v[i]) >= lowerAscii(v[j])) std::swap(v[i], v[j]);
  return v;
}

TEST_F(AddressBookTest, SortUserDataMatchesTheExchangeSortWithoutRegardToCase) {
  std::mt19937 rng(11);
  auto book = std::make_shared<AddressBookObj>();
  for (int round = 0; round < 50; ++round) {
    std::vector<std::string> names;
    // From 0 to 11 texts, so empty and one-item lists are covered too.
    size_t n = rng() % 12;
    for (size_t i = 0; i < n; ++i) {
      std::string s;
      // One to three characters out of five make texts that differ only in case frequent. The
      // length is drawn once, in the loop's first part.
      for (size_t len = 1 + rng() % 3; len > 0; --len) s += "aAbB~"[rng() % 5];
      names.push_back(s);
    }
    Value list = Value::newList();
    for (const auto& s : names) list.asList()->append(s);
    Value sorted = book->sortUserData(list);
    ASSERT_EQ(sorted.asList(), list.asList());  // sorted in place and returned
    std::vector<std::string> got = texts(sorted), want = exchangeSort(names);
    ASSERT_EQ(got.size(), want.size());
    // Compared in lower case, because the two sorts may order texts such as "aB" and "Ab"
    // differently.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(lowerAscii(got[i]), lowerAscii(want[i]));
  }
  // A text and a number cannot be ordered against each other, so the sort fails with None and a
  // log entry.
  EXPECT_TRUE(book->sortUserData(Value::newList({"a", 3})).isNone());
  EXPECT_EQ(logTexts().back(), "error :  class  addressBookobj;  method   sortUserData;");
}

TEST_F(AddressBookTest, ContactFieldMap) {
  Contact c("Doe", "Jane", "jane@example.com", "1/2/1970", "1 Main St", "Apt 2", "Springfield", "IL", "62701",
            "555-1", "555-2", "555-3", "Acme", "9 Work Rd", "Floor 3", "Shelbyville", "IN", "46176", "555-4",
            "555-5", "jane@acme.example", "http://jane.example", "Friend");
  const char* keys[] = {"LName",  "FName",  "Email",  "DOB",  "Add1",   "Add2",  "City",  "State",
                        "Zip",    "Mobile", "Phone",  "Fax",  "Comp",   "WAdd1", "WAdd2", "WCity",
                        "WState", "WZip",   "WPhone", "WFax", "WEmail", "URL",   "Type"};
  Value d = c.toDict();
  // All 23 fields must appear, filled or not.
  ASSERT_EQ(d.asMap()->size(), std::size(keys));
  for (size_t i = 0; i < std::size(keys); ++i) {
    // The order counts as well: entry i of the map is compared with key i and with field i of the
    // contact.
    EXPECT_EQ(d.asMap()->entries()[i].first, Value(keys[i]));
    EXPECT_EQ(d.asMap()->entries()[i].second, c.fields()[i].second) << keys[i];
  }
  // Fields not given to the constructor come out as empty text, not as None.
  EXPECT_EQ(Contact("a", "b").toDict().asMap()->get("Type"), Value(""));
}

class GroupTest : public RecordsTest {};

TEST_F(GroupTest, AddGroupKeepsAnExistingGroup) {
  GroupObj g;
  g.addGroup("Family", Value::newList({"DoeJane"}));
  g.addGroup("Family", Value::newList({"Other"}));
  g.addGroup("Friends");
  EXPECT_EQ(g.listMembers("Family"), Value::newList({"DoeJane"}));
  // "Friends" exists but was added without members, so None is its stored value. An unknown group
  // answers None too, but logs an error, and the log is empty here.
  EXPECT_TRUE(g.listMembers("Friends").isNone());
  EXPECT_EQ(g.listGroups(), Value::newList({"Family", "Friends"}));
  EXPECT_TRUE(logTexts().empty());
}

TEST_F(GroupTest, AGroupCreatedAgainStartsWithTheGivenMembersAndKeepsItsRecord) {
  GroupObj g;
  g.addGroup("Team", Value::newList({"a", "b"}));
  g.addCreatedDate("Team", "05 Mar 2003 14:07:09 ");
  g.addRecentMembers("Team", Value::newList({"b"}));
  // Removes the group from the list of groups only; its created date and recent members stay and
  // belong to the new "Team" added below.
  g.deleteGroup("Team");
  EXPECT_EQ(g.listGroups(), Value::newList());
  g.addGroup("Team", Value::newList({"c"}));
  EXPECT_EQ(g.listMembers("Team"), Value::newList({"c"}));
  EXPECT_EQ(g.recentMembers().asMap()->get("Team"), Value::newList({"b"}));
  EXPECT_EQ(g.createdDate().asMap()->get("Team"), Value("05 Mar 2003 14:07:09 "));
  // Without a date the call stores an empty text.
  g.addModifiedDate("Team");
  EXPECT_EQ(g.modifiedDate().asMap()->get("Team"), Value(""));
}

TEST_F(GroupTest, UnknownGroupsAreLoggedAndAnswerNothing) {
  GroupObj g;
  EXPECT_TRUE(g.listMembers("Nope").isNone());
  g.deleteGroup("Nope");
  // A list cannot serve as a key, so this logs a TypeError instead of a KeyError and stores
  // nothing.
  g.addCreatedDate(Value::newList(), "x");
  EXPECT_EQ(logTexts(),
            (std::vector<std::string>{"KeyError ==> Nope", "error :  class  GroupObj;  method   listMembers;",
                                      "KeyError ==> Nope", "error :  class  GroupObj;  method   deleteGroup;",
                                      "TypeError ==> unhashable type",
                                      "error :  class  GroupObj;  method   addCreatedDate;"}));
  EXPECT_TRUE(g.createdDate().asMap()->empty());
}

TEST_F(GroupTest, DateTextLayout) {
  // The instant is 5 March 2003, 14:07:09 UTC. A time zone can shift the day and the hour but not
  // the month or year, so only the latter are compared. The length is 11 for the date, a space, 8
  // for the time and a closing space: 21.
  std::string t = GroupObj::dateText(1046873229.0);  // early March 2003
  ASSERT_EQ(t.size(), 21u) << t;
  EXPECT_EQ(t.substr(2, 10), " Mar 2003 ");
  EXPECT_EQ(t.back(), ' ');
}

}  // namespace
}  // namespace domivo::records
