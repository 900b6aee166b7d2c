# The service host: the domivo executable with its appended package, the package tool, and their tests.

# The runtime layer, the package loader, reports, the dispatcher and service control. Links against
# domivo::nativeUnits(), which the executable supplies.
domivo_library(domivo_host
  SOURCES host/runtime.cpp host/report.cpp host/package.cpp host/notify.cpp host/dispatcher.cpp
          host/service_control.cpp host/setup.cpp
  DEPS domivo_bundled domivo_base)

domivo_library(domivo_packer SOURCES host/packer.cpp)
add_executable(domivo_pack host/pack_main.cpp)
target_link_libraries(domivo_pack PRIVATE domivo_packer)

# domivo_append_package(<target> ENTRIES <unit name>=<file>...)
# Appends a module package holding the files to the target's executable after every link. The files
# are link dependencies, so changing one re-links and re-packs.
function(domivo_append_package target)
  cmake_parse_arguments(A "" "" "ENTRIES" ${ARGN})
  set(files)
  foreach(entry ${A_ENTRIES})
    string(REGEX REPLACE "^[^=]*=" "" file "${entry}")
    list(APPEND files ${file})
  endforeach()
  add_dependencies(${target} domivo_pack)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${files})
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND domivo_pack $<TARGET_FILE:${target}> ${A_ENTRIES}
                     COMMENT "Appending the module package to ${target}" VERBATIM)
endfunction()

# The bundled default files: every regular file under prefs/ and web/ (hidden files aside) and the
# date script. Unit names are the paths below the source root with "/" as "." ("prefs.screenSaver.xml",
# "web.pages.month.js").
file(GLOB_RECURSE DOMIVO_BUNDLED_FILES LIST_DIRECTORIES false CONFIGURE_DEPENDS
     RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/prefs/* ${CMAKE_SOURCE_DIR}/web/*)
if(EXISTS ${CMAKE_SOURCE_DIR}/scripts/FormatDate.pl)
  list(APPEND DOMIVO_BUNDLED_FILES scripts/FormatDate.pl)
endif()
set(DOMIVO_BUNDLED_ENTRIES)
foreach(path ${DOMIVO_BUNDLED_FILES})
  get_filename_component(base ${path} NAME)
  if(base MATCHES "^\\.")
    continue()
  endif()
  string(REPLACE "/" "." unit ${path})
  list(APPEND DOMIVO_BUNDLED_ENTRIES "${unit}=${CMAKE_SOURCE_DIR}/${path}")
endforeach()

add_executable(domivo host/main.cpp)
target_link_libraries(domivo PRIVATE domivo_host domivo_service)
domivo_append_package(domivo ENTRIES ${DOMIVO_BUNDLED_ENTRIES})

# ---- tests ----
# A host with test units of its own, packed with one test file, for the process-level tests.
add_executable(domivo_host_probe host/main.cpp tests/host/test_units.cpp)
target_include_directories(domivo_host_probe PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(domivo_host_probe PRIVATE domivo_host)
domivo_append_package(domivo_host_probe ENTRIES "prefs.probe.txt=${CMAKE_SOURCE_DIR}/tests/host/probe.txt")

domivo_test(host_package_test SOURCES tests/host/package_test.cpp tests/host/test_units.cpp
            DEPS domivo_host domivo_packer domivo_temp_dir)
domivo_test(host_report_test SOURCES tests/host/report_test.cpp tests/host/test_units.cpp DEPS domivo_host)
domivo_test(host_process_test SOURCES tests/host/process_test.cpp DEPS domivo_packer domivo_temp_dir LABELS threads)
add_dependencies(host_process_test domivo_host_probe)
target_compile_definitions(host_process_test PRIVATE
                           DOMIVO_HOST_PROBE="$<TARGET_FILE:domivo_host_probe>")

domivo_fuzz(package_fuzz SOURCES fuzz/package_fuzz.cpp tests/host/test_units.cpp DEPS domivo_host
            CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/package)
