# The address book handler: a member's contacts and groups, contact file import.
domivo_library(domivo_addressbook SOURCES handler/addressbook/address_book_handler.cpp
  DEPS domivo_records domivo_csv domivo_applog domivo_base $<TARGET_NAME_IF_EXISTS:domivo_store>)
domivo_pytest(addressbook_integration_test SCRIPT test_addressbook.py)
domivo_bench(import_bench SOURCES bench/import_bench.cpp DEPS domivo_addressbook domivo_records domivo_store)
