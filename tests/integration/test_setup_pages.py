"""The set-up pages that make calendar entries and fill the household, through Python's XML-RPC client
against the running service: each page saved on a household made by the primary page, read back with
getPageDetails and seen where it lands (the month view, the family lists, the household's home)."""

import unittest

from domivo_harness import DomivoService, FamilyTestCase

SETUP = "handler.SetupHandler"
CAL = "handler.CalendarHandler"
BOOK = "handler.AddressBookHandler"
BIRTHDAYS = "Birthdays and Anniversaries"

# December 2026: the 7th, 14th, 21st and 28th are Mondays.
MONDAYS = [7, 14, 21, 28]


def entry(desc, members="Ann", start="12/1/2026", end="12/31/2026", days="Mon"):
    return {"StartDate": start, "StartTime": "4:00p", "EndDate": end, "EndTime": "5:00p", "UserName": members,
            "EventDesc": desc, "FreeFormSchedule": "", "FreeText": "", "DayOfWeek": days}


def by_position(entries):
    return {str(k): e for k, e in enumerate(entries)}


def activity_row(name, activities=(), chores=()):
    return {"UserName": name, "activityarr": by_position(activities), "chorearr": by_position(chores)}


def personal_row(name, birthday=""):
    return {"UserName": name, "url": name + ".gif", "color": "red", "birthday": birthday, "dob": "",
            "sex": "", "homeemail": ""}


def birthday_row(key, reminder, dates):
    return {"UserName": key, "reminder": reminder, "usersArray": ["Ann", "Bob"],
            "activityarr": by_position(dates)}


def holiday(name, ident="0"):
    return [name, name, "ListMakerItem", ["Ann", "Bob"], ident, "", 0, 0, 0, 1, "", 1, "Holidays", " ", " ",
            "12/25/2026", "12/25/2026", "", 1]


class SetupPagesTest(FamilyTestCase):
    def call(self, method, *args):
        return self.setup(method, *args)

    def save(self, method, page, rows):
        self.assertEqual(self.call(method, page, rows), page, self.svc.log_tail())

    def month(self, member, month=12, year=2026):
        """The month view of one member as {day: sorted names (repeated when shown twice)}."""
        view = self.svc.call(CAL, "getEventsForMonth", [member], month, year, "all")
        self.assertIsInstance(view, dict, self.svc.log_tail())
        return {int(day): sorted(e["EventName"] for e in entries) for day, entries in view.items()}

    def days_of(self, member, name, month=12, year=2026):
        return sorted(day for day, names in self.month(member, month, year).items() for n in names if n == name)

    def day_names(self, member, date):
        """The names in one member's day view of December 2026 (chores are shown there, not in the
        month view)."""
        view = self.svc.call(CAL, "getEventsForDate", [member], "%02d" % date, "12", "2026")
        self.assertIsInstance(view, list, self.svc.log_tail())
        return sorted(e["EventName"] for e in view)

    def listed(self, list_name):
        return [e["EventName"] for e in self.svc.call(CAL, "getListEntry", list_name)]

    def test_activity_page_saved_twice_shows_one_set_for_members_named_either_way(self):
        # "UserName" of an entry row as one member's text or as a list of members.
        rows = [activity_row("Ann", [entry("Swim"), entry("Choir", ["Ann", "Bob"])], [entry("Dishes", "Ann")]),
                activity_row("Bob", [entry("Chess", ["Bob"])])]
        self.save("saveActivityInfo", "activity", rows)
        self.save("saveActivityInfo", "activity", rows)
        for member, names in (("ann", ["Choir", "Swim"]), ("bob", ["Chess", "Choir"])):
            for name in names:
                self.assertEqual(self.days_of(member, name), MONDAYS, (member, name))
        self.assertEqual(self.days_of("bob", "Swim"), [])
        self.assertEqual(self.day_names("ann", 14), ["Choir", "Dishes", "Swim"])
        self.assertEqual(self.day_names("ann", 15), [])
        self.assertEqual(sorted(self.listed("")), ["Chess", "Choir", "Swim"])
        self.assertEqual(self.call("getPageDetails", "activity")["Bob"], rows[1])
        self.assertEqual(len(self.call("getPageDetails", "activityEvent")), 4)

    def test_row_missing_username_fails_before_anything_is_replaced(self):
        self.save("saveActivityInfo", "activity", [activity_row("Ann", [entry("Swim")])])
        broken = entry("Late")
        del broken["UserName"]
        self.assertIs(self.call("saveActivityInfo", "activity",
                                [activity_row("Ann", [entry("Golf")]), activity_row("Bob", [broken])]), False)
        self.assertIn("error :  class  setupHandler;  method   saveActivityInfo;", self.svc.app_log())
        self.assertEqual(self.days_of("ann", "Swim"), MONDAYS)
        self.assertEqual(self.days_of("ann", "Golf"), [])
        self.assertEqual(self.listed(""), ["Swim"])
        self.assertEqual(list(self.call("getPageDetails", "activity")), ["Ann"])

    def test_birthdays_of_the_personal_and_birthday_pages_with_and_without_reminders(self):
        self.save("savePersonalInfo", "personal",
                  [personal_row("Ann", entry("Ann's birthday", start="12/16/1990", end="12/16/1990", days="")),
                   personal_row("Bob"), {"UserName": "Ann"}])
        rows = [birthday_row("birthdays", "1", [entry("Gran", start="12/10/2026", end="12/10/2026", days="")]),
                birthday_row("anniversaries", 0, [entry("Wedding", start="12/3/2026", end="12/3/2026", days="")])]
        self.save("saveBirthdayInfo", "birthdays", rows)
        self.save("saveBirthdayInfo", "birthdays", rows)

        self.assertEqual(self.days_of("bob", "Gran"), [10])
        self.assertEqual(self.days_of("bob", "Gran - Reminder"), [5])  # five days ahead
        self.assertEqual(self.days_of("bob", "Wedding"), [3])
        self.assertEqual(self.days_of("bob", "Wedding - Reminder"), [])  # its row has no reminder
        # Only the items are in the list, once each, after the personal page's birthday.
        self.assertEqual(self.listed(BIRTHDAYS), ["Ann's birthday", "Gran", "Wedding"])
        ids = self.call("getPageDetails", "birthdaysEvent")
        self.assertEqual(len(ids), 3)
        self.assertEqual(len(set(ids)), 3)
        self.assertLess(float(ids[0]), float(ids[2]))
        self.assertLess(float(ids[2]), float(ids[1]))  # the reminder copy comes after every item
        self.assertEqual(self.call("getPageDetails", "birthdays")["birthdays"]["reminder"], "1")

    def test_holidays_saved_one_by_one_and_removed_together(self):
        first = self.call("saveListEvent", holiday("Christmas"))
        second = self.call("saveListEvent", holiday("New Year's Eve"))
        self.assertIsInstance(first, str, self.svc.log_tail())
        self.assertNotEqual(first, second)
        self.assertEqual(self.call("saveListEvent", holiday("Christmas Day", first)), first)
        self.assertEqual(self.listed("Holidays"), ["New Year's Eve", "Christmas Day"])
        self.assertEqual(self.days_of("ann", "Christmas Day"), [25])
        self.assertEqual(self.call("saveHolidayInfo", "holidays", {"us": "1"}), "holidays")
        self.assertEqual(self.call("getPageDetails", "holidays"), {"us": "1"})

        self.assertEqual(self.call("removeListEvent", "Holidays"), "removed")
        self.assertEqual(self.listed("Holidays"), [])
        self.assertEqual(self.days_of("ann", "Christmas Day"), [])
        self.assertEqual(self.call("getPageDetails", "HolidayEvent"), [first, second])

    def test_household_pages(self):
        work = [{"UserName": "Ann", "workphno": "555-1", "occupation": "nurse",
                 "companyadd": ["1 Main St", "Springfield, IL 62704", "Acme Care"]}]
        school = [{"UserName": "Bob", "schoolphno": "555-2", "schooladd": ["3 School St", "Springfield, IL 62704"]}]
        self.save("saveEmploymentInfo", "work", [work, school])

        optional = {"UserName": "Ann", "workfaxno": "f", "workbeepno": "b", "workemail": "w", "car": "1",
                    "train": "0", "bus": "0", "workathome": "0", "travelschd": "", "highrouteinfo": "",
                    "travelschdarr": [entry("Conference", start="12/8/2026", end="12/8/2026", days="")]}
        self.save("saveOptEmploymentInfo", "optwork", [optional])
        optional["travelschdarr"] = [entry("Fair", start="12/9/2026", end="12/9/2026", days="")]
        self.save("saveOptEmploymentInfo", "optwork", [optional])
        self.assertEqual(self.day_names("ann", 9), ["Fair"])
        self.assertEqual(self.day_names("ann", 8), [])  # replaced by the second save

        self.save("saveSchoolInfo", "school", [{"UserName": "Bob", "teacherdtl": ["Ms T", "555-3"],
                                                "nursedtl": [], "prgphno": "", "prgadd": []}])
        # Ann has no school record: the page fails and keeps its previous detail.
        self.assertIs(self.call("saveSchoolInfo", "school", [{"UserName": "Ann", "teacherdtl": [], "nursedtl": [],
                                                             "prgphno": "", "prgadd": []}]), False)
        self.assertEqual(list(self.call("getPageDetails", "school")), ["Bob"])

        self.save("savePetInfo", "pets", [{"PetName": "Rex", "pettype": "dog", "breed": "", "dob": "", "sex": "",
                                           "veterinariandtl": ["Dr V"], "collarid": "", "collarexpdt": "",
                                           "nextvaccinationpdt": ""}])
        vehicle = {"vechicleName": "2001,Wagon", "primarydriver": "Ann", "repshopno": "", "repshopadd": []}
        for key in ("regno", "regexpdt", "inspmonth", "currmileage", "lastservicedt", "lastservicemileage",
                    "annualmileage", "aaamembership", "aaaexpdt", "lastOil", "lastTire", "lastRotate"):
            vehicle[key] = ""
        self.save("saveVehicleInfo", "cars", [vehicle])
        services = {k: [] for k in ("housecleanerdtl", "lawnmovingdtl", "lawnname", "treeservicename",
                                    "plumbername", "handymanname", "poolservicename")}
        home = dict(services, phno="555-0", homeadd=["7 Lake Dr", "Shelbyville, IL 62565"])
        self.save("saveHomeInfo", "homes", [home])
        address = self.svc.call(BOOK, "getHomeAddress", "Ann")
        self.assertEqual((address["Street"], address["City"], address["State"], address["Zip"], address["Phone"]),
                         ("7 Lake Dr", "Shelbyville", "IL", "62565", "555-0"))
        self.save("saveInterestInfo", "fun", [{"UserName": "Ann", "sportswatched": "", "sportsplayed": "",
                                               "favathletes": "", "recreation": "", "typeofmusic": "",
                                               "musicarts": ""}])
        self.save("saveReligiousInfo", "faith", [{"UserName": "Bob", "physician": [], "allergies": "",
                                                  "drivelicence": [], "afflitation": "", "leadername": [],
                                                  "worshipadd": [], "religiouschl": ""}])
        visited = self.call("getVisitedPageList")
        for page in ("work", "optwork", "optworkEvent", "school", "pets", "cars", "homes", "fun", "faith"):
            self.assertIn(page, visited)
        self.assertEqual(self.call("getPageDetails", "homes")["0"]["phno"], "555-0")
        self.assertEqual(self.call("getPageDetails", "cars")["2001,Wagon"]["primarydriver"], "Ann")

        # Everything is on disk: a restart on the same store still shows it.
        self.svc.stop()
        again = DomivoService(workdir=self.svc.workdir).start()
        self.addCleanup(again.stop)
        self.assertEqual(again.call(BOOK, "getHomeAddress", "Ann")["Street"], "7 Lake Dr")
        view = again.call(CAL, "getEventsForDate", ["ann"], "09", "12", "2026")
        self.assertEqual([e["EventName"] for e in view], ["Fair"])


if __name__ == "__main__":
    unittest.main()
