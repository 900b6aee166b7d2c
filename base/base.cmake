domivo_library(domivo_base SOURCES
  base/child_process.cpp base/clock.cpp base/confined_path.cpp base/errors.cpp base/pieces.cpp base/record.cpp
  base/text.cpp base/value.cpp)
domivo_test(value_test SOURCES tests/base/value_test.cpp DEPS domivo_base)
domivo_test(text_test SOURCES tests/base/text_test.cpp tests/base/pieces_test.cpp DEPS domivo_base)
domivo_test(clock_test SOURCES tests/base/clock_test.cpp DEPS domivo_base)
# The service's clock started at a chosen day, through the real service.
domivo_pytest(service_clock_test SCRIPT test_service_clock.py)
domivo_test(confined_path_test SOURCES tests/base/confined_path_test.cpp DEPS domivo_base domivo_temp_dir)

# The bundled-file registry, so that any layer can read a bundled default.
domivo_library(domivo_bundled SOURCES base/bundled_files.cpp)
