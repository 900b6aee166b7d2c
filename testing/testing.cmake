# What tests share: fixtures (temporary folder, store file, seeded root keys, reading the application
# log) and small test record classes. Test record classes have no GoogleTest dependency, so the store
# benchmark and the store test helper process use them too.
domivo_library(domivo_test_records SOURCES testing/test_records.cpp DEPS domivo_base)
domivo_library(domivo_testing SOURCES testing/records_fixture.cpp
  DEPS domivo_test_records domivo_records domivo_store domivo_applog GTest::gtest)

domivo_test(records_address_book_test SOURCES tests/records/records_address_book_test.cpp DEPS domivo_testing)
domivo_test(records_household_test SOURCES tests/records/records_household_test.cpp DEPS domivo_testing)
domivo_test(records_calendar_test SOURCES tests/records/records_calendar_test.cpp DEPS domivo_testing)
domivo_test(records_registry_test SOURCES tests/records/records_registry_test.cpp DEPS domivo_testing)
domivo_test(records_store_test SOURCES tests/records/records_store_test.cpp DEPS domivo_testing)
