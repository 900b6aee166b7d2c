# The family's web app (web/, served at /app/): the JavaScript client's unit tests under node's own test
# runner, and the browser tests that click through the pages in headless chromium.

# The request server's side of the app: which clients it admits, the app's file paths, the upload.
domivo_test(allowed_clients_test SOURCES tests/service/web/allowed_clients_test.cpp DEPS domivo_service)
domivo_test(app_files_test SOURCES tests/service/web/app_files_test.cpp DEPS domivo_service domivo_temp_dir)
domivo_pytest(web_app_server_test SCRIPT test_web_app_server.py)
domivo_fuzz(web_access_fuzz SOURCES fuzz/web_access_fuzz.cpp DEPS domivo_service
            CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/web_access)
