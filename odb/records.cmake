# The record classes of the store: household and members, address books and groups, calendar entries
# and their registries.
domivo_library(domivo_records SOURCES
  odb/name_sort.cpp odb/record_fields.cpp odb/record_ops.cpp odb/records.cpp
  odb/contact.cpp odb/address_book_obj.cpp odb/group_obj.cpp
  odb/household_records.cpp odb/user_data.cpp odb/family_data_obj.cpp
  DEPS domivo_base domivo_conf domivo_applog $<TARGET_NAME_IF_EXISTS:domivo_store>)
target_compile_definitions(domivo_records PUBLIC $<$<TARGET_EXISTS:domivo_store>:DOMIVO_HAVE_STORE>)

domivo_test(records_address_book_test SOURCES tests/odb/records_address_book_test.cpp
  tests/odb/records_test_support.cpp DEPS domivo_records)
domivo_test(records_household_test SOURCES tests/odb/records_household_test.cpp
  tests/odb/records_test_support.cpp DEPS domivo_records)
