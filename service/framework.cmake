domivo_library(domivo_framework SOURCES service/kv_threads.cpp service/kv_service_framework.cpp DEPS domivo_base)
domivo_test(kv_threads_test SOURCES tests/service/kv_threads_test.cpp DEPS domivo_framework LABELS threads)
domivo_test(service_framework_test SOURCES tests/service/service_framework_test.cpp
            DEPS domivo_framework domivo_temp_dir LABELS threads)
