domivo_library(domivo_ident SOURCES handler/ident/ident.cpp DEPS domivo_base)
domivo_test(ident_test SOURCES tests/handler/ident/ident_test.cpp DEPS domivo_ident LABELS threads)
domivo_bench(ident_bench SOURCES bench/ident_bench.cpp DEPS domivo_ident)
