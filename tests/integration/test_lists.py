"""Family lists through Python's XML-RPC client against the running service: a list saved under a
short key, filled, edited (one item moved to another list, one deleted), published and made private,
and the answers of the list operations before any list exists."""

import unittest

from domivo_harness import DomivoService, primary_page

SETUP = "handler.SetupHandler"
CALENDAR = "handler.CalendarHandler"


def item(title, list_name, ident="0", date="12/05/2026"):
    """A list item value array with every position, as the clients send it."""
    return [title, title + " notes", "ListMakerItem", ["Ann"], ident, "", "0", "0", "0", "0", "0", 1,
            list_name, "9:00a", "10:00a", date, date, "", 1, "kitchen", "", "0", ""]


def definition(name, short_key, publisher=""):
    return [name, short_key, "food", "weekly shop", "Public", publisher, "", "No", "No"]


class ListsTest(unittest.TestCase):
    def setUp(self):
        self.svc = DomivoService().start()
        self.addCleanup(self.svc.cleanup)
        self.addCleanup(self.svc.stop)
        self.assertEqual(self.svc.call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(["Ann", "Bob"])),
                         "familyinfo")

    def call(self, method, *args):
        return self.svc.call(CALENDAR, method, *args)

    def titles(self, list_name):
        return [entry["EventName"] for entry in self.call("getListEntry", list_name)]

    def test_list_saved_filled_edited_published_and_made_private(self):
        ids = self.call("saveListEventArr", [item("milk", "Groceries"), item("bread", "Groceries"),
                                             item("eggs", "Groceries")], definition(" Groceries ", " groc "))
        self.assertEqual(len(ids), 3)
        self.assertTrue(all(isinstance(i, str) for i in ids), ids)
        self.assertLess(float(ids[0]), float(ids[1]))
        self.assertLess(float(ids[1]), float(ids[2]))
        self.assertEqual(self.call("checkListKey", "groc"), "Groceries")
        self.assertEqual(self.call("isListNameValid", "Groceries  "), "false")
        self.assertEqual(self.titles("Groceries"), ["milk", "bread", "eggs"])
        milk = self.call("getListEntry", "Groceries")[0]
        self.assertEqual((milk["EventID"], milk["Category"], milk["location"], milk["StartDate"]),
                         (ids[0], "Groceries", "kitchen", "12/05/2026"))

        # One more item on its own keeps its place when changed later.
        extra = self.call("saveListEvent", item("jam", "Groceries"))
        self.assertGreater(float(extra), float(ids[2]))
        self.assertEqual(self.call("saveListEvent", item("apricot jam", "Groceries", extra)), extra)
        self.assertEqual(self.titles("Groceries"), ["milk", "bread", "eggs", "apricot jam"])

        chores = self.call("saveListEventArr", [item("sweep", "Chores")], definition("Chores", "ch"))
        self.assertEqual(len(chores), 1)

        # Edit: milk renamed, bread deleted, eggs moved to the chores list (by its short key).
        arrays = [item("whole milk", "Groceries", ids[0]), item("eggs", "Groceries", ids[2]),
                  item("apricot jam", "Groceries", extra)]
        edit = ["", "", "", [ids[2] + ",ch"], definition("Groceries", "groc"), "false", [ids[1]]]
        self.assertEqual(self.call("EditListEventArr", arrays, edit), 0)
        lists = self.call("getListEntryDict")
        self.assertEqual([e["EventName"] for e in lists["Groceries"]], ["whole milk", "apricot jam"])
        self.assertEqual([e["EventName"] for e in lists["Chores"]], ["sweep", "eggs"])
        rebuilt = [e["EventID"] for e in lists["Groceries"]] + [lists["Chores"][1]["EventID"]]
        self.assertFalse(set(rebuilt) & set(ids + [extra]), "every remaining item gets a new identifier")
        self.assertEqual(sorted(self.call("getListKeys")), ["Chores", "Groceries"])
        self.assertEqual(self.call("getKeyCategory"), {"Groceries": "groc", "Chores": "ch"})

        # Items whose display flag is set show in the month view on their day; a hidden one does not.
        hidden = item("secret", "Chores")
        hidden[18] = 0
        self.call("saveListEvent", hidden)
        month = self.call("getEventsForMonth", ["ann"], 12, 2026, "all")
        self.assertEqual(sorted(month), ["5"])
        self.assertEqual(sorted(e["EventName"] for e in month["5"]), ["apricot jam", "eggs", "sweep", "whole milk"])

        # Published.
        self.assertIs(self.call("savePublisherName", " Pat ", "Groceries", "Sam "), False)
        published = self.call("getListEventcate", "Groceries")
        self.assertEqual((published["publisher"], published["coPublisher"], published["isShared"]),
                         ("Pat", "Sam", "Yes"))
        self.assertEqual(self.call("updateListEventType", "Groceries", "Family"), -1)
        self.assertEqual(self.call("getListEventcate", "Groceries")["listType"], "Family")

        # A list taken over from a publisher, made private under its own name.
        self.call("saveListEventArr", [item("scones", "Subscribed:Recipes")],
                  definition("Subscribed:Recipes", "", publisher="Pat"))
        self.assertEqual(self.call("privatize", "Recipes", ""), "true")
        self.assertEqual(self.call("privatize", "Recipes", ""), "exist")
        private = self.call("getListEventcate", "Recipes")
        self.assertEqual((private["listName"], private["listType"], private["publisher"]), ("Recipes", "Private", ""))
        self.assertEqual(self.titles("Recipes"), ["scones"])
        self.assertEqual([d["listName"] for d in self.call("getListEventArr")], ["Chores", "Groceries", "Recipes"])

        # A failing edit (an item that is not there) leaves the list as it was.
        before = self.call("getListEntryDict")
        bad = ["", "", "", [], definition("Groceries", "groc"), "false", ["1700000000.5"]]
        self.assertIs(self.call("EditListEventArr", [item("whole milk", "Groceries", rebuilt[0])], bad), False)
        self.assertEqual(self.call("getListEntryDict"), before)

        # The whole list deleted with its items and short key.
        remaining = [item(e["EventName"], "Groceries", e["EventID"]) for e in before["Groceries"]]
        self.assertEqual(self.call("deleteListEventArr", remaining, "Groceries", "groc"), 1)
        self.assertEqual(self.call("checkListKey", "groc"), "NOKEY")
        self.assertEqual(self.call("getListEventcate", "Groceries"), 0)
        self.assertEqual(self.call("deleteListEventArr", remaining, "Groceries", "groc"), "gone")

    def test_three_new_items_in_one_request_get_increasing_identifiers(self):
        ids = self.call("synchronize", [item("a", "Trip"), item("b", "Trip"), item("c", "Trip")])
        self.assertEqual(len(set(ids)), 3)
        self.assertEqual([float(i) for i in ids], sorted(float(i) for i in ids))
        self.assertEqual([e["EventID"] for e in self.call("getListEntry", "Trip")], ids)

    def test_answers_without_registry_or_short_key_map(self):
        self.assertEqual(self.call("getListEventArr"), 0)
        self.assertEqual(self.call("getListEventcate", "Groceries"), 0)
        self.assertIs(self.call("getListEventArrKeys"), False)
        self.assertEqual(self.call("getKeyCategory"), "NOKEY")
        self.assertEqual(self.call("checkListKey", "groc"), "NOKEY")
        self.assertEqual(self.call("checkListKey", ""), "NOKEY")
        self.assertEqual(self.call("isListNameValid", "Groceries"), "true")
        self.assertEqual(self.call("EditListEventArr", [], []), 0)
        self.assertIs(self.call("privatize", "Recipes", ""), False)
        self.assertIs(self.call("updateListEventType", "Groceries", "Private"), False)
        self.assertEqual(self.call("getListKeys"), [])
        # A bad item array is refused and logged.
        self.assertIs(self.call("saveListEvent", item("milk", "Groceries")[:18]), False)
        self.assertIn("error : class  calendar handler ;method   saveListEvent ;", self.svc.app_log())
        # Deleting a list that never existed creates the empty registries.
        self.assertIs(self.call("deleteSubEvent", "Groceries", "groc"), False)
        self.assertEqual(self.call("getListEventArr"), [])
        self.assertEqual(self.call("getKeyCategory"), {})


if __name__ == "__main__":
    unittest.main()
