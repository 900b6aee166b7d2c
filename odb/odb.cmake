# The object store (SQLite file, msgpack-encoded records), the root keys, and the stand-alone pack tool.
domivo_library(domivo_store SOURCES
  odb/store.cpp odb/store_chunks.cpp odb/store_codec.cpp odb/store_file.cpp odb/store_sqlite.cpp odb/root_keys.cpp
  DEPS domivo_conf domivo_base SQLite::SQLite3 msgpackc-cxx)

add_executable(packDB odb/pack_db_main.cpp)
target_link_libraries(packDB PRIVATE domivo_store)
# Salvage of a damaged store file into a new one (odb/salvage.h).
domivo_library(domivo_salvage SOURCES odb/salvage.cpp DEPS domivo_store)
add_executable(domivo-salvage odb/salvage_main.cpp)
target_link_libraries(domivo-salvage PRIVATE domivo_salvage)

# Copies of the store made while the service serves, and the worker that makes them on schedule.
domivo_library(domivo_backup SOURCES odb/backup.cpp odb/backup_worker.cpp
  DEPS domivo_store domivo_applog domivo_conf domivo_base SQLite::SQLite3)
# Puts a backup in place of the store while the service is stopped.
add_executable(restoreDB odb/restore_db_main.cpp)
target_link_libraries(restoreDB PRIVATE domivo_backup)
domivo_test(backup_test SOURCES tests/odb/backup_test.cpp DEPS domivo_test_records domivo_backup domivo_temp_dir)
domivo_pytest(backup_integration_test SCRIPT test_backups.py)

# A child process for the store tests: commits in a loop (and is killed), or tries to open a store.
add_executable(store_test_helper tests/odb/store_test_helper.cpp)
target_link_libraries(store_test_helper PRIVATE domivo_test_records domivo_store)

domivo_test(store_test SOURCES tests/odb/store_test.cpp DEPS domivo_test_records domivo_store)
add_dependencies(store_test store_test_helper packDB)
target_compile_definitions(store_test PRIVATE
  DOMIVO_STORE_TEST_HELPER="$<TARGET_FILE:store_test_helper>" DOMIVO_PACK_DB="$<TARGET_FILE:packDB>")
domivo_test(store_chunks_test SOURCES tests/odb/store_chunks_test.cpp DEPS domivo_test_records domivo_store)
domivo_test(store_thread_test SOURCES tests/odb/store_thread_test.cpp DEPS domivo_test_records domivo_store
  LABELS threads)
domivo_test(store_crash_test SOURCES tests/odb/store_crash_test.cpp DEPS domivo_test_records domivo_store)
add_dependencies(store_crash_test store_test_helper)
target_compile_definitions(store_crash_test PRIVATE DOMIVO_STORE_TEST_HELPER="$<TARGET_FILE:store_test_helper>")
domivo_bench(store_bench SOURCES bench/store_bench.cpp DEPS domivo_test_records domivo_store)
domivo_fuzz(store_codec_fuzz SOURCES fuzz/store_codec_fuzz.cpp DEPS domivo_store
  CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/store_codec)
domivo_test(salvage_test SOURCES tests/odb/salvage_test.cpp
  DEPS domivo_salvage domivo_records domivo_calendar_mix domivo_test_records domivo_scratch_store)
add_dependencies(salvage_test domivo-salvage)
target_compile_definitions(salvage_test PRIVATE DOMIVO_SALVAGE="$<TARGET_FILE:domivo-salvage>"
  DOMIVO_CODEC_CORPUS="${CMAKE_SOURCE_DIR}/fuzz/corpus/store_codec")
domivo_test(store_codec_test SOURCES tests/odb/store_codec_test.cpp DEPS domivo_store)
# The calendar's store figures: memory and opening of a store of calendar entries, and the commit of a
# new entry in containers of growing size.
domivo_bench(calendar_store_bench SOURCES bench/calendar_store_bench.cpp
  DEPS domivo_records domivo_store domivo_temp_dir domivo_calendar_mix)
# The backup benchmark's store (bench/backup_bench.py): a large calendar and address book.
add_executable(backup_bench_seed bench/backup_seed_main.cpp)
target_include_directories(backup_bench_seed PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(backup_bench_seed PRIVATE domivo_calendar_mix domivo_records domivo_store)
# The salvage tool on a store the real service wrote, then serves again.
domivo_pytest(salvage_integration_test SCRIPT test_salvage.py)
