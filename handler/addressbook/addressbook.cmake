# The address book handler: a member's contacts and groups, contact file import, and the delimited-text
# reader of those imports.
domivo_library(domivo_addressbook
  SOURCES handler/addressbook/address_book_handler.cpp handler/addressbook/csv_parser.cpp
          handler/addressbook/contact_file.cpp
  DEPS domivo_records domivo_store domivo_applog domivo_base)
domivo_test(csv_parser_test SOURCES tests/handler/addressbook/csv_parser_test.cpp DEPS domivo_addressbook domivo_temp_dir)
domivo_test(contact_file_test SOURCES tests/handler/addressbook/contact_file_test.cpp DEPS domivo_addressbook
            domivo_temp_dir)
domivo_fuzz(csv_fuzz SOURCES fuzz/csv_fuzz.cpp DEPS domivo_addressbook CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/csv)
domivo_pytest(addressbook_integration_test SCRIPT test_addressbook.py)
domivo_bench(import_bench SOURCES bench/import_bench.cpp DEPS domivo_setup domivo_addressbook domivo_records
             domivo_store domivo_scratch_store)
domivo_bench(csv_reader_bench SOURCES bench/csv_reader_bench.cpp DEPS domivo_addressbook domivo_temp_dir)
# The one failure edge every handler's operations share (handler/handler.h).
domivo_test(failure_edge_test SOURCES tests/handler/failure_edge_test.cpp DEPS domivo_applog domivo_testing)
