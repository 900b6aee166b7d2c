# The delimited-text reader of the contact imports.
domivo_library(domivo_csv SOURCES odb/csv_parser.cpp DEPS domivo_applog domivo_base)
domivo_test(csv_parser_test SOURCES tests/odb/csv_parser_test.cpp DEPS domivo_csv)
domivo_fuzz(csv_fuzz SOURCES fuzz/csv_fuzz.cpp DEPS domivo_csv CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/csv)
