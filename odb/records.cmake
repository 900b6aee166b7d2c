# The record classes of the store: household and members, address books and groups, calendar entries
# and their registries.
domivo_library(domivo_records SOURCES
  odb/name_sort.cpp odb/record_fields.cpp odb/record_ops.cpp odb/records.cpp
  odb/contact.cpp odb/address_book_obj.cpp odb/group_obj.cpp
  odb/household_records.cpp odb/user_data.cpp odb/family_data_obj.cpp
  odb/event_parts.cpp odb/event_obj.cpp odb/simple_entry_obj.cpp odb/repeating_entry_obj.cpp odb/chore_obj.cpp
  odb/journal.cpp odb/list_maker_item.cpp odb/event_list_obj.cpp
  odb/category.cpp odb/list_map_obj.cpp odb/location_obj.cpp odb/location_history_obj.cpp
  DEPS domivo_store domivo_applog domivo_conf domivo_base)

# Shared set-up of the record tests (a fresh log and store file per test).
domivo_library(domivo_records_testing SOURCES tests/odb/records_test_support.cpp DEPS domivo_records GTest::gtest)
domivo_test(records_address_book_test SOURCES tests/odb/records_address_book_test.cpp DEPS domivo_records_testing)
domivo_test(records_household_test SOURCES tests/odb/records_household_test.cpp DEPS domivo_records_testing)
domivo_test(records_calendar_test SOURCES tests/odb/records_calendar_test.cpp DEPS domivo_records_testing)
domivo_test(records_registry_test SOURCES tests/odb/records_registry_test.cpp DEPS domivo_records_testing)
domivo_test(records_store_test SOURCES tests/odb/records_store_test.cpp DEPS domivo_records_testing)
domivo_bench(address_book_bench SOURCES bench/address_book_bench.cpp DEPS domivo_records)
