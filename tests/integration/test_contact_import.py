"""Contact import and group matching of the set-up pages through Python's XML-RPC client against the
running service: a contact file loaded into a member's book, typed names matched into a group, the
unmatched names added as contacts, and files the import must refuse."""

import os
import unittest

from domivo_harness import DomivoService, primary_page

SETUP = "handler.SetupHandler"
BOOK = "handler.AddressBookHandler"


def csv_row(cells, count=34):
    return ",".join(cells.get(i, "") for i in range(count)) + "\n"


class ContactImportTest(unittest.TestCase):
    def setUp(self):
        self.svc = DomivoService().start()
        self.addCleanup(self.svc.cleanup)
        self.addCleanup(self.svc.stop)
        self.assertEqual(self.call("savePrimaryInfo", "familyinfo", primary_page(["Ann"])), "familyinfo")

    def call(self, method, *args):
        return self.svc.call(SETUP, method, *args)

    def book(self, method, *args):
        return self.svc.call(BOOK, method, *args)

    def import_rows(self, member, path):
        return [{"UserName": member, "Uploaddata": " " + path + " "}]

    def test_import_then_match_typed_names_into_a_group(self):
        text = (csv_row({0: "First", 2: "Last"})
                + csv_row({0: "John", 2: "Smith", 8: "508.555.1234", 4: "js@example.org", 21: "Smith & Sons"})
                + csv_row({0: "JOHN", 2: "SMITH", 8: "555-1234"})
                + csv_row({0: "Grandma", 8: "555-0000"})
                + csv_row({0: "Short", 2: "Row"}, count=20))
        path = self.svc.write_file("upload/contacts.csv", text)
        not_imported = self.call("saveImportAddress", "import", self.import_rows("Ann", path))
        self.assertEqual(len(not_imported), 1)
        self.assertEqual(not_imported[0][:3], ["Short", "", "Row"])

        self.assertEqual(self.call("isContactEmpty", "Ann"), 3)
        self.assertEqual(self.call("isContactEmpty", "Nobody"), 0)
        self.assertEqual(self.call("getContactList", "Nobody", ""), [])
        self.assertEqual(self.call("getContactList", "Ann", ""), [[], {}])  # "" lists the keys beginning with "a"
        smith, shouting = "SmithJohn(508) 555-1234js@example.org", "SMITHJOHN555-1234"
        keys, contacts = self.call("getContactList", "Ann", "s")
        self.assertEqual(keys, [smith, shouting])
        self.assertEqual(contacts[smith]["Comp"], "Smith  and  Sons")
        self.assertEqual(contacts[smith]["Phone"], "(508) 555-1234")
        grandma = "NoLastNameGrandma555-0000"
        self.assertEqual(self.book("getContactList", "Ann", "n")[0], [grandma])

        rows = [{"Group": "Chess", "Ann": {"groupdt": [" john smith ", "Grandma", "Mary Jones"]}}]
        self.assertEqual(self.call("saveGroupsInfo", "groups", rows), [["Ann", "Mary Jones", "Chess"]])
        self.assertEqual(self.call("getPageDetails", "groups")["Chess"]["Ann"]["groupdt"],
                         ["john smith", "Grandma", "Mary Jones"])
        self.assertEqual(self.book("getMembers", "Ann", "Chess"),
                         [[smith, "Smith, John"], [shouting, "SMITH, JOHN"], [grandma, "NoLastName, Grandma"]])

        self.assertIs(self.call("saveAddInfo", [["Ann", "Mary Jones", "Chess"]]), False)  # answers nothing
        self.assertEqual(self.call("isContactEmpty", "Ann"), 4)
        self.assertEqual(self.book("getMembers", "Ann", "Chess")[-1], ["JonesMary", "Jones, Mary"])

    def test_import_refuses_what_is_not_a_regular_file(self):
        fifo = self.svc.path("upload.fifo")
        os.mkfifo(fifo)
        os.makedirs(self.svc.path("folder.csv"))
        for path in (fifo, self.svc.path("folder.csv"), "/dev/zero", self.svc.path("missing.csv")):
            self.assertIs(self.call("saveImportAddress", "import", self.import_rows("Ann", path)), False, path)
        self.assertEqual(self.call("isContactEmpty", "Ann"), 0)
        self.assertIn("error :  class  setupHandler;  method   uploadAddressToDB;", self.svc.app_log())
        # Still answering other requests.
        self.assertEqual(self.call("getVisitedPageList"), ["familyinfo", "import"])

if __name__ == "__main__":
    unittest.main()
