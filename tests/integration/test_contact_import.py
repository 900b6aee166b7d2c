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
        path = self.svc.write_file("uploads/contacts.csv", text)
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
        fifo = self.svc.path("uploads", "upload.fifo")
        os.makedirs(self.svc.path("uploads", "folder.csv"))
        os.mkfifo(fifo)
        for path in (fifo, self.svc.path("uploads", "folder.csv"), "/dev/zero", self.svc.path("uploads", "missing.csv")):
            self.assertIs(self.call("saveImportAddress", "import", self.import_rows("Ann", path)), False, path)
        self.assertEqual(self.call("isContactEmpty", "Ann"), 0)
        self.assertIn("error :  class  setupHandler;  method   uploadAddressToDB;", self.svc.app_log())
        # Still answering other requests.
        self.assertEqual(self.call("getVisitedPageList"), ["familyinfo", "import"])

class ImportFoldersTest(unittest.TestCase):
    """Both imports read contact files only from uploads/ and the configured importDir, with links and
    ".." resolved: a bank export elsewhere on the machine is never read back."""

    def setUp(self):
        self.svc = DomivoService(conf={"importDir": "family exports"})
        self.addCleanup(self.svc.cleanup)
        self.svc.start()
        self.addCleanup(self.svc.stop)
        self.assertEqual(self.svc.call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(["Ann"])), "familyinfo")

    def imports(self, path):
        """The answers of the set-up import and the address book import of one file."""
        setup = self.svc.call(SETUP, "saveImportAddress", "import", [{"UserName": "Ann", "Uploaddata": path}])
        book = self.svc.call(BOOK, "uploadAddressToDB", "Ann", path)
        return setup, book

    def test_only_uploads_and_the_import_folder_are_read(self):
        rows = (csv_row({0: "First", 2: "Last"}) + csv_row({0: "Rich", 2: "Bank", 8: "555-9999"})
                + csv_row({0: "Short", 2: "Row"}, count=20))
        bank = self.svc.write_file("private/bank-export.csv", rows)
        os.makedirs(self.svc.path("uploads"))
        os.symlink(bank, self.svc.path("uploads", "link.csv"))
        refused = [bank, "private/bank-export.csv", "uploads/../private/bank-export.csv", "uploads/link.csv",
                   self.svc.path("uploads", "link.csv"), "/etc/passwd", "family exports/../private/bank-export.csv"]
        for path in refused:
            with self.subTest(path=path):
                self.assertEqual(self.imports(path), (False, False))
                self.assertEqual(self.svc.call(SETUP, "isContactEmpty", "Ann"), 0)
        self.assertIn("IOError ==> contact files are imported only from uploads/ and the import folder: "
                      "'private/bank-export.csv'", self.svc.app_log())
        self.assertEqual(self.svc.call(SETUP, "getVisitedPageList"), ["familyinfo", "import"])  # still serving

        exports = self.svc.write_file("family exports/export.csv", rows)
        for path in (self.svc.write_file("uploads/contacts.csv", rows), "uploads/contacts.csv", exports,
                     "family exports/export.csv", "uploads/./contacts.csv"):
            with self.subTest(path=path):
                setup, book = self.imports(path)
                self.assertEqual([row[:3] for row in setup], [["Short", "", "Row"]])  # read, short row answered
                self.assertIs(book, False)  # the address book's import stops at the short row
                self.assertEqual(self.svc.call(BOOK, "getContactList", "Ann", "b")[0], ["BankRich555-9999"])


if __name__ == "__main__":
    unittest.main()
