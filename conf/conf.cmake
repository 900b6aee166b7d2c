domivo_library(domivo_conf SOURCES conf/config.cpp DEPS domivo_base)
domivo_test(config_test SOURCES tests/conf/config_test.cpp DEPS domivo_conf domivo_temp_dir LABELS threads)
domivo_fuzz(conf_fuzz SOURCES fuzz/conf_fuzz.cpp DEPS domivo_conf CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/conf_fuzz)
