domivo_library(domivo_applog SOURCES applog/app_log.cpp DEPS domivo_conf domivo_base)
domivo_test(app_log_test SOURCES tests/applog/app_log_test.cpp DEPS domivo_applog domivo_temp_dir LABELS threads)
domivo_bench(app_log_bench SOURCES bench/app_log_bench.cpp DEPS domivo_applog domivo_temp_dir)
