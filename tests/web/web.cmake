# The family's web app (web/, served at /app/): the JavaScript client's unit tests under node's own test
# runner, and the browser tests that click through the pages in headless chromium.

# The JavaScript XML-RPC client under node's own test runner (every *.test.js file in this folder).
add_test(NAME web_xmlrpc_client_test COMMAND node --test ${CMAKE_SOURCE_DIR}/tests/web/)
set_tests_properties(web_xmlrpc_client_test PROPERTIES LABELS integration TIMEOUT 120)

# The first-run set-up pages and the settings page in headless chromium against the real service.
domivo_pytest(web_setup_pages_test SCRIPT test_web_setup.py)

# The lists, contacts and display pages in headless chromium against the real service.
domivo_pytest(web_pages_test SCRIPT test_web_pages.py)
domivo_pytest(web_contacts_test SCRIPT test_web_contacts.py)

# The Lists page as a family shops with it: ticks seen by a second browser, clearing the ticked items,
# quantities, quick adding, the short key and sharing, at phone and desktop size.
domivo_pytest(web_lists_test SCRIPT test_web_lists.py)

# The request server's side of the app: which clients it admits, the app's file paths, the upload.
domivo_test(allowed_clients_test SOURCES tests/service/web/allowed_clients_test.cpp DEPS domivo_service)
domivo_test(app_files_test SOURCES tests/service/web/app_files_test.cpp DEPS domivo_service domivo_temp_dir)
domivo_pytest(web_app_server_test SCRIPT test_web_app_server.py)
domivo_fuzz(web_access_fuzz SOURCES fuzz/web_access_fuzz.cpp DEPS domivo_service
            CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/web_access)

# The month and day pages: the texts they read and write under node's test runner, and the pages in
# headless chromium against the real service.
add_test(NAME web_calendar_text_test COMMAND node --test ${CMAKE_SOURCE_DIR}/tests/web/calendar_text_cases.mjs)
set_tests_properties(web_calendar_text_test PROPERTIES LABELS integration TIMEOUT 120)
domivo_pytest(web_calendar_browser_test SCRIPT test_web_calendar.py)
domivo_test(own_site_test SOURCES tests/service/web/own_site_test.cpp DEPS domivo_service domivo_temp_dir)
domivo_pytest(cross_site_test SCRIPT test_cross_site.py)

# A family's week on the month, agenda and day pages at phone and desktop size: axe-core, an empty
# console, no sideways scrolling, the keyboard alone, screenshots of each page.
domivo_pytest(web_calendar_week_test SCRIPT test_web_calendar_week.py)

# A family of four set up through the first-run pages, then every page of the app with a week's
# records at phone and desktop size.
domivo_pytest(web_family_week_test SCRIPT test_family_week.py)

# Slow and idle clients (never reading, never finishing a header, idle from a refused host) while an
# allowed client is served and the service's memory stays small.
domivo_pytest(slow_clients_test SCRIPT test_slow_clients.py)

# The chore chart and rotating chores: a rotation made on the form, seen on each member's weeks in the
# month and on the chart, changed and deleted; a tick on a phone that survives a reload.
domivo_pytest(web_chores_test SCRIPT test_web_chores.py)

# The entry form's repeats (every day, every N weeks, monthly on a date or weekday, yearly): through
# the real date script over windows of years, and made, seen, changed and deleted in headless chromium.
domivo_pytest(date_script_repeats_test SCRIPT test_date_script_repeats.py)
domivo_pytest(web_repeats_test SCRIPT test_web_repeats.py)

# Sync passwords on the settings page: made, tried by a phone's sign-in, the QR code read by zbarimg,
# stopped, and gone once the page is left, at phone and desktop size.
domivo_pytest(web_sync_test SCRIPT test_web_sync.py)

# An entry's reminder on the day page's form (an appointment and a weekly entry): stored in each
# occurrence, shown again when changed, changed and cleared, at phone and desktop size.
domivo_pytest(web_reminders_test SCRIPT test_web_reminders.py)
