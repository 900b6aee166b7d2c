# The family's web app (web/, served at /app/): the JavaScript client's unit tests under node's own test
# runner, and the browser tests that click through the pages in headless chromium.

# The JavaScript XML-RPC client under node's own test runner (every *.test.js file in this folder).
add_test(NAME web_xmlrpc_client_test COMMAND node --test ${CMAKE_SOURCE_DIR}/tests/web/)
set_tests_properties(web_xmlrpc_client_test PROPERTIES LABELS integration TIMEOUT 120)

# The month and day pages: the texts they read and write under node's test runner, and the pages in
# headless chromium against the real service.
add_test(NAME web_calendar_text_test COMMAND node --test ${CMAKE_SOURCE_DIR}/tests/web/calendar_text_cases.mjs)
set_tests_properties(web_calendar_text_test PROPERTIES LABELS integration TIMEOUT 120)
domivo_pytest(web_calendar_browser_test SCRIPT test_web_calendar.py)
