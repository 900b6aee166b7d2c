"""The set-up handler through Python's XML-RPC client against the running service: the primary,
personal and preference pages, the page store, lists, stored passwords and the picture copy."""

import glob
import os
import stat
import unittest

from domivo_harness import DomivoService, status_of

SETUP = "handler.SetupHandler"
BOOK = "handler.AddressBookHandler"
PASSWORD = "Zq9-hidden-77"


def primary_page(names, password=PASSWORD, lines=("1 Elm St", "Springfield, IL 62704")):
    return {"UserArr": list(names), "UserInfo": [{"Url": n.lower() + ".gif"} for n in names],
            "PhoneNumber": "555-0101", "AddArr": list(lines), "RentalFlag": "0", "HouseType": "house",
            "HouseCountFlag": "0", "HouseCount": "1", "LName": "Doe", "CarArr": ["car"], "PetArr": [],
            "locatval": "1", "emailId": "family@example.org", "passwd": password, "ZipCode": "62704",
            "CountryName": "USA", "CountryVal": "1", "PlaceName": "", "PlaceVal": ""}


def personal_row(name):
    return {"UserName": name, "url": name + "-p.gif", "color": "blue", "birthday": "", "dob": "1/2/1990",
            "sex": "F", "homeemail": name + "@example.org"}


def contact_values(first, last, phone="555", email=""):
    values = [""] * 20
    values[0], values[1], values[10], values[3] = first, last, phone, email
    return values


class SetupPagesTest(unittest.TestCase):
    def setUp(self):
        self.svc = DomivoService().start()
        self.addCleanup(self.svc.cleanup)
        self.addCleanup(self.svc.stop)

    def call(self, method, *args):
        return self.svc.call(SETUP, method, *args)

    def book(self, method, *args):
        return self.svc.call(BOOK, method, *args)

    def test_primary_page_on_new_store_and_again_with_one_more_member(self):
        self.assertEqual(self.call("savePrimaryInfo", "familyinfo", primary_page(["Ann", "Bob"])), "familyinfo")
        # Member records exist (empty group lists), unknown names have none.
        self.assertEqual(self.book("getGroupNames", "Ann"), [])
        self.assertEqual(self.book("getGroupNames", "Bob"), [])
        self.assertEqual(self.book("getGroupNames", "Cy"), False)
        home = self.book("getHomeAddress", "Ann")
        self.assertEqual((home["Street"], home["City"], home["State"], home["Phone"], home["Zip"]),
                         ("1 Elm St", "Springfield", "IL", "555-0101", ""))

        self.assertEqual(self.book("addGroup", "Ann", "Chess"), "Success")
        self.assertEqual(self.call("savePrimaryInfo", "familyinfo",
                                   primary_page(["Ann", "Bob", "Cy"], lines=["2 Oak Rd"])), "familyinfo")
        self.assertEqual(self.book("getGroupNames", "Cy"), [])
        self.assertEqual(self.book("getGroupNames", "Ann"), ["Chess"])  # existing member untouched
        home = self.book("getHomeAddress", "Ann")
        self.assertEqual(home["Street"], "2 Oak Rd")
        self.assertEqual(self.call("getPageDetails", "familyinfo")["UserArr"], ["Ann", "Bob", "Cy"])

    def test_member_name_of_a_shared_record_is_refused(self):
        self.call("savePrimaryInfo", "familyinfo", primary_page(["Ann"]))
        self.assertIs(self.call("savePrimaryInfo", "familyinfo", primary_page(["Ann", "Family"])), False)
        log = self.svc.app_log()
        self.assertIn('ValueError ==> the member name "Family" is reserved', log)
        self.assertIn("error :  class  setupHandler;  method   savePrimaryInfo;", log)
        # Nothing of the refused save was kept: the household and its page are as before.
        self.assertEqual(self.call("getPageDetails", "familyinfo")["UserArr"], ["Ann"])
        self.assertEqual(self.book("getHomeAddress", "Ann")["Street"], "1 Elm St")

    def test_password_is_sealed_at_rest_and_in_answers_and_never_logged(self):
        self.call("savePrimaryInfo", "familyinfo", primary_page(["Ann"]))
        shown = self.call("getPageDetails", "familyinfo")["passwd"]
        self.assertTrue(shown.startswith("dvpw1:"), shown)
        self.assertNotIn(PASSWORD, shown)
        # Saved back as it was shown, or with the field empty: the stored password stays as it was.
        for sent in (shown, ""):
            self.call("savePrimaryInfo", "familyinfo", primary_page(["Ann"], password=sent))
            self.assertEqual(self.call("getPageDetails", "familyinfo")["passwd"], shown)
        self.assertIs(self.call("saveChangedPassword", "nosuchpage", "other"), False)
        self.assertNotIn("nosuchpage", self.call("getVisitedPageList"))
        self.assertIs(self.call("saveChangedPassword", "familyinfo", "N3w-pass-88"), False)
        changed = self.call("getPageDetails", "familyinfo")["passwd"]
        self.assertTrue(changed.startswith("dvpw1:") and changed != shown, changed)
        self.assertEqual(self.svc.stop(), 0)

        key = self.svc.path("data", "passwords.key")
        self.assertEqual(stat.S_IMODE(os.stat(key).st_mode), 0o600)
        for path in glob.glob(self.svc.path("data", "*")) + [self.svc.path("log.txt"), self.svc.service_log_path]:
            with open(path, "rb") as f:
                data = f.read()
            self.assertNotIn(PASSWORD.encode(), data, path)
            self.assertNotIn(b"N3w-pass-88", data, path)

        # After a restart the page answers the same sealed value.
        self.svc.start()
        self.assertEqual(self.call("getPageDetails", "familyinfo")["passwd"], changed)

    def test_personal_page_rebuilds_members_and_creates_default_groups(self):
        self.assertIs(self.call("savePersonalInfo", "personal", [personal_row("Ann"), {}]), False)  # no familyinfo
        self.call("savePrimaryInfo", "familyinfo", primary_page(["Ann", "Bob"]))
        self.book("saveContact", ["Ann"], contact_values("Al", "Adams"))
        self.book("addGroup", "Ann", "Chess")

        default_user = {"UserName": "Ann"}
        rows = [personal_row("Ann"), personal_row("Bob"), default_user]
        self.assertEqual(self.call("savePersonalInfo", "personal", rows), "personal")
        self.assertEqual(self.book("getGroupNames", "Ann"), ["Chess", "Family", "Friends", "Neighbors", "Co-workers"])
        self.assertEqual(self.book("getGroupNames", "Bob"), ["Family", "Friends", "Neighbors", "Co-workers"])
        self.assertEqual(self.book("getContactList", "Ann", "")[0], ["AdamsAl555"])  # contacts kept
        detail = self.call("getPageDetails", "personal")
        self.assertEqual(detail["defaultuser"], default_user)
        self.assertEqual(detail["Bob"]["homeemail"], "Bob@example.org")
        pages = self.call("getVisitedPageList")
        self.assertIn("personal", pages)
        self.assertIn("personalEvent", pages)

        # Saving again keeps one set of groups.
        self.call("savePersonalInfo", "personal", rows)
        self.assertEqual(self.book("getGroupNames", "Bob"), ["Family", "Friends", "Neighbors", "Co-workers"])

    def test_preference_gallery_and_address_book_pages(self):
        self.call("savePrimaryInfo", "familyinfo", primary_page(["Ann"]))
        row = {"UserName": "Ann", "urlh": "h.gif", "color": "red", "wirelessno": "555-9", "noEntcw": 3,
               "noChr": 2, "noEntow": 1}
        self.assertEqual(self.call("savePreferenceInfo", "preferences", [row]), "preferences")
        self.assertEqual(self.call("getPageDetails", "preferences"), {"Ann": row})
        self.assertIs(self.call("savePreferenceInfo", "preferences", [dict(row, UserName="Nobody")]), False)

        self.assertEqual(self.call("saveGalleryInfo", "gallery", {"folders": ["a", "b"]}), "gallery")
        self.assertEqual(self.call("getPageDetails", "gallery"), ["a", "b"])
        self.assertEqual(self.call("saveGalleryInfo", "gallery", {}), "gallery")
        self.assertEqual(self.call("getPageDetails", "gallery"), [])

        entry = {"key": "k1", "UserName": "Ann", "x": "1"}
        self.assertIs(self.call("saveAddressBookInfo", "contacts", [entry]), False)  # page never saved
        self.call("savePreferenceInfo", "contacts", [])
        self.assertEqual(self.call("saveAddressBookInfo", "contacts", [entry]), "contacts")
        self.assertEqual(self.call("getPageDetails", "contacts"), {"k1Ann": entry})
        self.assertIs(self.call("getPageDetails", "nosuchpage"), False)
        self.assertEqual(self.call("getVisitedPageList"), ["familyinfo", "preferences", "gallery", "contacts"])

    def test_removed_and_external_lists(self):
        self.assertEqual(self.call("getRemovedList"), {})
        self.assertEqual(self.call("removeList", "Groceries"), "Groceries")
        self.assertEqual(self.call("getRemovedList"), {"Groceries": "yes"})
        self.assertEqual(self.call("getExtList", "food"), {})
        self.assertEqual(self.call("saveExtList", "food", "Pantry", ["rice", "beans"]), "food")
        self.assertEqual(self.call("saveExtList", "food", "Fridge", ["milk"]), "food")
        self.assertEqual(self.call("getExtList", "food"), {"Pantry": ["rice", "beans"], "Fridge": ["milk"]})
        self.assertIs(self.call("getExtList", "tools"), False)

    def test_copy_img_accepts_pictures_only(self):
        src = self.svc.write_file("uploads/Pic.JPG", b"\xff\xd8picture")
        self.assertEqual(self.call("copyImg", src), "Copied")
        self.assertTrue(self.svc.get("/userImg/Pic.JPG").endswith(b"\xff\xd8picture"))
        inside = self.svc.path("ui", "images", "Pic.JPG")
        self.assertEqual(self.call("copyImg", inside), "Not Copied")
        self.assertEqual(self.call("copyImg", inside.replace("/images/", "/IMAGES/")), "Not Copied")
        self.assertIs(self.call("copyImg", self.svc.path("missing.png")), False)

        for other in (self.svc.conf_path, self.svc.write_file("uploads/notes.txt", "x")):
            self.assertIs(self.call("copyImg", other), False)
            self.assertFalse(os.path.exists(self.svc.path("ui", "images", os.path.basename(other))))
        link = self.svc.path("uploads", "conf.png")
        os.symlink(self.svc.conf_path, link)
        self.assertIs(self.call("copyImg", link), False)
        self.assertEqual(status_of(self.svc.get("/userImg/conf.png")), 403)

    def test_copy_img_reads_only_the_picture_folders_and_uploads(self):
        self.assertEqual(self.call("copyImg", self.svc.write_file("home/ann/Pictures/trip/beach.png", b"beach")),
                         "Copied")
        self.assertEqual(self.call("copyImg", "uploads/" + os.path.basename(
            self.svc.write_file("uploads/upload.gif", b"GIF89a"))), "Copied")  # as the web app names it
        # A picture anywhere else on the machine, one hidden below a picture folder, one reached by a
        # link or ".." out of it: none is copied.
        bank = self.svc.write_file("home/ann/Documents/bank.jpg", b"statement")
        os.symlink(bank, self.svc.path("home/ann/Pictures/statement.jpg"))
        refused = [bank, self.svc.write_file("elsewhere/photo.jpg", b"elsewhere"),
                   self.svc.write_file("home/ann/Pictures/.private/secret.jpg", b"secret"),
                   self.svc.write_file("home/.admin/Pictures/admin.jpg", b"admin"),
                   self.svc.path("home/ann/Pictures/statement.jpg"),
                   self.svc.path("home/ann/Pictures/../Documents/bank.jpg")]
        for path in refused:
            with self.subTest(path=path):
                self.assertIs(self.call("copyImg", path), False)
                self.assertFalse(os.path.exists(self.svc.path("ui", "images", os.path.basename(path))))
        self.assertIn("pictures are copied only from the members' picture folders and uploads/",
                      self.svc.app_log())
        self.assertEqual(sorted(os.listdir(self.svc.path("ui", "images"))), ["beach.png", "upload.gif"])

    def test_unknown_method_and_wrong_arguments_answer_false(self):
        self.assertIs(self.call("noSuchMethod"), False)
        self.assertIs(self.call("getPageDetails"), False)
        self.assertIn("error :  class  setupHandler;  method   processrequest;", self.svc.app_log())


if __name__ == "__main__":
    unittest.main()
