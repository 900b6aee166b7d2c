"""The address book handler through Python's XML-RPC client against the running service: contacts of
two members, the prefix listing, the contact file import and the groups."""

import unittest

from domivo_harness import DomivoService

SETUP = "handler.SetupHandler"
BOOK = "handler.AddressBookHandler"


def contact_values(first, last, phone="", email=""):
    values = ["v%d" % i for i in range(20)]
    values[0], values[1], values[10], values[3] = first, last, phone, email
    return values


def import_row(first, last, phone="", email="", cells=33):
    row = [""] * cells
    row[0], row[2], row[8], row[4] = first, last, phone, email
    if cells > 32:
        row[5], row[12], row[21], row[27], row[28], row[32] = "Friend", "555-1", "Acme, Inc.", "1 Elm", "Salem", "1/2/80"
    return ",".join('"%s"' % c if "," in c else c for c in row) + "\n"


class AddressBookTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = DomivoService().start()

    @classmethod
    def tearDownClass(cls):
        try:
            cls.svc.stop()
        finally:
            cls.svc.cleanup()

    _members = 0

    def setUp(self):
        # Fresh members for every test, so that tests do not see each other's contacts.
        AddressBookTest._members += 1
        n = AddressBookTest._members
        self.ann, self.bob = "Ann%d" % n, "Bob%d" % n
        page = {"UserArr": [self.ann, self.bob], "UserInfo": [{"Url": ""}, {"Url": ""}], "PhoneNumber": "",
                "AddArr": ["1 Elm St", "Salem, MA 01970"], "RentalFlag": "", "HouseType": "", "HouseCountFlag": "",
                "HouseCount": "", "LName": "", "CarArr": [], "PetArr": [], "locatval": "", "emailId": "",
                "passwd": "", "ZipCode": "", "CountryName": "", "CountryVal": "", "PlaceName": "", "PlaceVal": ""}
        self.assertEqual(self.svc.call(SETUP, "savePrimaryInfo", "familyinfo", page), "familyinfo")

    def call(self, method, *args):
        return self.svc.call(BOOK, method, *args)

    def keys(self, member, start="a"):
        return self.call("getContactList", member, start)[0]

    def test_contacts_saved_for_two_members_are_separate(self):
        self.assertEqual(self.call("saveContact", [self.ann, self.bob], contact_values("Al", "Adams", "1", "al@x")),
                         "Success")
        self.assertEqual(self.keys(self.ann), ["AdamsAl1al@x"])
        self.assertEqual(self.keys(self.bob), ["AdamsAl1al@x"])
        self.assertEqual(self.call("updateAddContact", self.ann, "AdamsAl1al@x", "9 Oak", "Boston", "MA", "02101"),
                         "AdamsAl1al@x")
        ann = self.call("getContactList", self.ann, "a")[1]["AdamsAl1al@x"]
        bob = self.call("getContactList", self.bob, "a")[1]["AdamsAl1al@x"]
        self.assertEqual((ann["Add1"], ann["City"], ann["State"], ann["Zip"]), ("9 Oak", "Boston", "MA", "02101"))
        self.assertEqual((bob["Add1"], bob["FName"], bob["Phone"], bob["WFax"], bob["URL"]), ("v4", "Al", "1", "v19", ""))

        self.assertEqual(self.call("deleteContact", self.ann, "AdamsAl1al@x"), "Success")
        self.assertEqual(self.keys(self.ann), [])
        self.assertEqual(self.keys(self.bob), ["AdamsAl1al@x"])
        self.assertEqual(self.call("deleteContact", self.ann, "AdamsAl1al@x"), "Success")  # gone already
        self.assertIs(self.call("saveContact", ["Nobody"], contact_values("A", "B")), False)

    def test_same_contact_again_changes_nothing_a_new_phone_adds_one(self):
        first = contact_values("Al", "Adams", "1")
        self.call("saveContact", [self.ann], first)
        again = list(first)
        again[4] = "changed street"
        self.call("saveContact", [self.ann], again)
        self.assertEqual(self.call("getContactList", self.ann, "")[1]["AdamsAl1"]["Add1"], "v4")
        self.call("saveContact", [self.ann], contact_values("Al", "Adams", "2"))
        self.assertEqual(self.keys(self.ann), ["AdamsAl1", "AdamsAl2"])
        self.assertEqual(self.call("getAllContactNames", [self.ann, "Nobody", self.bob]), [["Al", "Adams"]] * 2)

    def test_prefix_listing(self):
        for first, last in (("x", "carter"), ("x", "Brown"), ("x", "baker"), ("x", "Adams"), ("y", "apple")):
            self.call("saveContact", [self.ann], contact_values(first, last))
        # The empty start text lists the keys under a or A.
        keys, contacts = self.call("getContactList", self.ann, "")
        self.assertEqual(keys, ["Adamsx", "appley"])
        self.assertEqual(sorted(contacts), keys)
        self.assertEqual(contacts["appley"]["LName"], "apple")
        self.assertEqual(self.keys(self.ann, "b"), ["bakerx", "Brownx"])
        self.assertEqual(self.call("getContactList", self.ann, "B"), [[], {}])
        self.assertEqual(self.keys(self.ann, "carter"), ["carterx"])
        self.assertEqual(self.call("getContactList", self.ann, "z"), [[], {}])

    def test_groups_add_rename_members_and_recent_members(self):
        for first in ("A", "B", "C", "D"):
            self.call("saveContact", [self.ann], contact_values(first, "Lee", "", first.lower() + "@x"))
        a, b, c, d = "LeeA", "LeeB", "LeeC", "LeeD"
        a, b, c, d = (k + k[-1].lower() + "@x" for k in (a, b, c, d))

        self.assertEqual(self.call("addGroup", self.ann, "Club"), "Success")
        created, modified, recent = self.call("getGroupDetails", self.ann, "Club")
        self.assertTrue(created.endswith(" ") and len(created.split()) == 4, created)
        self.assertEqual((modified, recent), ("", []))
        self.assertEqual(self.call("renameGroup", self.ann, "Club", "Team"), "Success")
        self.assertEqual(self.call("getGroupNames", self.ann), ["Team"])
        self.assertEqual(self.call("getGroupDetails", self.ann, "Team")[0], created)
        self.assertEqual(self.call("getGroupDetails", self.ann, "Club"), [created, "", []])  # created date stays
        self.assertEqual(self.call("getGroupDetails", self.ann, "Never"), ["", "", []])
        self.assertIs(self.call("renameGroup", self.ann, "Club", "Other"), False)
        self.assertEqual(self.call("renameGroup", self.ann, "Team", "Team"), "Success")
        self.assertEqual(self.call("getGroupNames", self.ann), ["Team"])

        self.call("addMembers", self.ann, "Team", [a, b])
        self.assertEqual(self.call("addMembers", self.ann, "Team", [b, c]), "Success")
        self.assertEqual(self.call("getMembers", self.ann, "Team"), [[b, "Lee, B"], [c, "Lee, C"]])
        self.assertEqual(self.call("getGroupDetails", self.ann, "Team")[2], ["Lee, C"])

        self.assertEqual(self.call("addToGroup", self.ann, "Team", [d, a, "x@y"]), "Success")
        self.assertEqual([k for k, _ in self.call("getMembers", self.ann, "Team")], [b, c, d])
        self.assertEqual(self.call("getGroupDetails", self.ann, "Team")[2], ["Lee, D"])
        self.call("addToGroup", self.ann, "Team", [d])  # already a member: recent members stay
        self.assertEqual(self.call("getGroupDetails", self.ann, "Team")[2], ["Lee, D"])
        self.call("addToGroup", self.ann, "New", [a, "friend@example.org"])
        self.assertEqual(self.call("getGroupMembers", self.ann, " New "), ["Lee, A [a@x]", "friend@example.org"])
        self.assertEqual(self.call("getMemberOfGroup", self.ann, a), ["New"])
        self.assertEqual(self.call("getMemberOfGroup", self.ann, b), ["Team"])
        self.assertIs(self.call("getMembers", self.ann, "Nope"), False)

        self.assertEqual(self.call("deleteGroup", self.ann, "New"), "Success")
        self.assertEqual(self.call("getGroupNames", self.ann), ["Team"])

    def test_deleted_contact_stays_in_its_group(self):
        self.call("saveContact", [self.ann], contact_values("Al", "Adams", "", "al@x"))
        self.call("saveContact", [self.ann], contact_values("Bo", "Brown"))
        self.call("addMembers", self.ann, "Team", ["AdamsAlal@x", "BrownBo", ""])
        self.assertEqual(self.call("getMembersEmailAddress", self.ann, "Team "), ["Adams, Al [al@x]"])
        self.assertEqual(self.call("getMembersEmailAddressForDP", self.ann, "Team"),
                         ["Adams, Al [al@x]", "Brown, Bo []"])
        self.call("deleteContact", self.ann, "AdamsAlal@x")
        self.assertEqual(self.call("getGroupMembers", self.ann, "Team"), ["AdamsAlal@x"])
        self.assertEqual(self.call("getMembers", self.ann, "Team"), [["BrownBo", "Brown, Bo"]])

    def test_import_of_a_contact_file(self):
        path = self.svc.write_file("uploads/book.csv",
                                   "First,Middle,Last\n" + import_row("Al", "Adams", "1", "al@x") +
                                   import_row("Bo", "Baker") + "\n" + import_row("Cy", "Cole"))
        self.assertIs(self.call("uploadAddressToDB", self.ann, path), False)  # stops at the empty line
        self.assertEqual(self.keys(self.ann), ["AdamsAl1al@x"])
        self.assertEqual(self.keys(self.ann, "b"), ["BakerBo"])
        al = self.call("getContactList", self.ann, "a")[1]["AdamsAl1al@x"]
        self.assertEqual((al["Type"], al["Mobile"], al["Comp"], al["Add1"], al["City"], al["DOB"], al["Add2"]),
                         ("Friend", "555-1", "Acme, Inc.", "1 Elm", "Salem", "1/2/80", ""))
        self.assertIn("error :  class  addressBookHandler;  method   uploadAddressToDB;", self.svc.app_log())

        for content in ("", "only,a,header\n"):
            path = self.svc.write_file("uploads/empty.csv", content)
            self.assertEqual(self.call("uploadAddressToDB", self.bob, path), "Success")
        self.assertEqual(self.call("getAllContactNames", [self.bob]), [])
        short = self.svc.write_file("uploads/short.csv", "h\n" + import_row("Di", "Dow", cells=20))
        self.assertIs(self.call("uploadAddressToDB", self.bob, short), False)
        for bad in (self.svc.path("uploads"), self.svc.path("uploads", "missing.csv"), "/dev/zero"):
            self.assertIs(self.call("uploadAddressToDB", self.bob, bad), False)
        self.assertIn("SCSVError ==> Could not open file /dev/zero for reading.", self.svc.app_log())
        self.assertEqual(self.call("getAllContactNames", [self.bob]), [])

    def test_import_with_cr_cr_lf_line_ends(self):
        # Each line end is "\r\r\n": the carriage return before "\r\n" is data and stays in the last
        # cell, and no empty row stops the import after the first contact.
        rows = [import_row("Al", "Adams"), import_row("Bo", "Baker"), import_row("Cy", "Cole")]
        content = "h\r\r\n" + "".join(r.replace("\n", "\r\r\n") for r in rows)
        path = self.svc.write_file("uploads/crcrlf.csv", content)
        self.assertEqual(self.call("uploadAddressToDB", self.ann, path), "Success")
        for start, key in (("a", "AdamsAl"), ("b", "BakerBo"), ("c", "ColeCy")):
            self.assertEqual(self.keys(self.ann, start), [key])
        self.assertEqual(self.call("getContactList", self.ann, "c")[1]["ColeCy"]["DOB"], "1/2/80\r")


if __name__ == "__main__":
    unittest.main()
