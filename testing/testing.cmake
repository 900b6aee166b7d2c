# What tests share: fixtures (temporary folder, store file, seeded root keys, reading the application
# log) and small test record classes. Everything but domivo_testing is plain C++ without GoogleTest, so
# benchmarks and the test helper processes use it too; domivo_testing holds the GoogleTest fixtures.
domivo_library(domivo_temp_dir SOURCES testing/temp_dir.cpp)
domivo_library(domivo_test_records SOURCES testing/test_records.cpp DEPS domivo_temp_dir domivo_base)
domivo_library(domivo_scratch_store SOURCES testing/scratch_store.cpp
  DEPS domivo_temp_dir domivo_store domivo_applog domivo_conf domivo_base)
# The calendar of years of use that the calendar benchmarks measure.
domivo_library(domivo_calendar_mix SOURCES testing/calendar_mix.cpp DEPS domivo_records)
domivo_library(domivo_testing SOURCES testing/records_fixture.cpp testing/setup_pages.cpp
  DEPS domivo_scratch_store domivo_test_records domivo_records GTest::gtest)

# Sets root keys of a store file, for the integration tests (used through testing/domivo_harness.py).
add_executable(domivo_store_seed testing/store_seed_main.cpp)
target_include_directories(domivo_store_seed PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(domivo_store_seed PRIVATE domivo_records domivo_store)

domivo_test(records_address_book_test SOURCES tests/records/addressbook/records_address_book_test.cpp DEPS domivo_testing)
domivo_test(records_household_test SOURCES tests/records/household/records_household_test.cpp DEPS domivo_testing)
domivo_test(records_calendar_test SOURCES tests/records/calendar/records_calendar_test.cpp DEPS domivo_testing)
domivo_test(date_script_test SOURCES tests/records/calendar/date_script_test.cpp
            DEPS domivo_records domivo_temp_dir)
# The tests run the real date script from the source tree.
target_compile_definitions(date_script_test PRIVATE DOMIVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
domivo_test(records_occurrences_test SOURCES tests/records/calendar/occurrences_test.cpp DEPS domivo_testing)
domivo_test(records_yearly_dates_test SOURCES tests/records/calendar/yearly_dates_test.cpp DEPS domivo_testing)
domivo_test(records_event_queries_test SOURCES tests/records/calendar/event_queries_test.cpp DEPS domivo_testing)
domivo_test(records_registry_test SOURCES tests/records/records_registry_test.cpp DEPS domivo_testing)
domivo_test(root_keys_test SOURCES tests/records/root_keys_test.cpp DEPS domivo_records)
domivo_test(records_store_test SOURCES tests/records/records_store_test.cpp DEPS domivo_testing)
domivo_test(records_password_protection_test SOURCES tests/records/setup/password_protection_test.cpp
            DEPS domivo_testing)
domivo_test(records_sync_passwords_test SOURCES tests/records/setup/sync_passwords_test.cpp DEPS domivo_testing)
