# The request server: the Listener service class, dispatch to the handlers, picture GET.
include(${CMAKE_SOURCE_DIR}/service/dav/dav.cmake)
domivo_library(domivo_service
  SOURCES service/listener.cpp service/dv_request_handler.cpp
          service/handler_table.cpp service/picture_get.cpp service/native_units.cpp
          service/feed_get.cpp service/web/app_files.cpp service/web/allowed_clients.cpp
          service/web/own_site.cpp service/web/refusal_log.cpp
          service/mail/mail_senders.cpp service/reminder_scheduler.cpp
          ${DOMIVO_DAV_SOURCES}
  DEPS domivo_messaging domivo_jbot domivo_calendar domivo_setup domivo_addressbook domivo_html domivo_records domivo_framework domivo_rpc domivo_backup domivo_store domivo_applog
       domivo_conf domivo_base PkgConfig::SODIUM PkgConfig::ICAL pugixml::pugixml ZLIB::ZLIB)

# Runs a service class in the foreground: domivo_dev Listener Listener SERVICE_LOG
add_executable(domivo_dev service/dev_main.cpp)
target_link_libraries(domivo_dev PRIVATE domivo_service)

domivo_test(picture_get_test SOURCES tests/service/picture_get_test.cpp DEPS domivo_service domivo_temp_dir)
domivo_pytest(request_server_test SCRIPT test_request_server.py)
# Every hanging outside server and every misbehaving client at once, while an allowed client is served.
domivo_pytest(hostile_world_test SCRIPT test_hostile_world.py)

domivo_bench(request_bench SOURCES bench/request_bench.cpp DEPS domivo_rpc domivo_temp_dir)
if(TARGET request_bench)
  add_dependencies(request_bench domivo_dev)
  target_compile_definitions(request_bench PRIVATE DOMIVO_DEV_BINARY="$<TARGET_FILE:domivo_dev>")
endif()
domivo_test(dv_request_handler_test SOURCES tests/service/dv_request_handler_test.cpp DEPS domivo_service domivo_testing
            LABELS threads)
domivo_test(mail_senders_test SOURCES tests/service/mail_senders_test.cpp DEPS domivo_service domivo_testing
            LABELS threads)
domivo_pytest(mail_integration_test SCRIPT test_mail.py)
domivo_pytest(first_start_integration_test SCRIPT test_first_start.py)
domivo_bench(ical_feed_bench SOURCES bench/ical_feed_bench.cpp DEPS domivo_service domivo_scratch_store)
foreach(target picture_path feed_path http_headers request_router upload)
  domivo_fuzz(${target}_fuzz SOURCES fuzz/${target}_fuzz.cpp DEPS domivo_service
              CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/${target})
endforeach()
domivo_pytest(full_disk_integration_test SCRIPT test_full_disk.py)
domivo_pytest(store_folder_integration_test SCRIPT test_store_folder.py)
