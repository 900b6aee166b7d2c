# What an installation takes from the build (scripts/package.sh installs it with the prefix /usr into
# the Debian package), and the test that installs that package into a fresh Debian root.
#
# The installed executables are stripped copies. Stripping drops the module package appended to
# domivo, so its copy is packed again with the same bundled files.
set(DOMIVO_STRIP strip --remove-section=.comment --remove-section=.note)
set(installed ${CMAKE_BINARY_DIR}/installed)
set(bundled_files)
foreach(entry ${DOMIVO_BUNDLED_ENTRIES})
  string(REGEX REPLACE "^[^=]*=" "" file "${entry}")
  list(APPEND bundled_files ${file})
endforeach()
add_custom_command(OUTPUT ${installed}/domivo
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${installed}
                   COMMAND ${DOMIVO_STRIP} -o ${installed}/domivo $<TARGET_FILE:domivo>
                   COMMAND domivo_pack ${installed}/domivo ${DOMIVO_BUNDLED_ENTRIES}
                   DEPENDS domivo domivo_pack ${bundled_files}
                   COMMENT "Stripping domivo for installation and packing its bundled files again" VERBATIM)
# The store's admin tools: packing, restoring a backup, salvaging a damaged file.
set(admin_tools packDB restoreDB domivo-salvage)
set(installed_programs ${installed}/domivo)
foreach(tool ${admin_tools})
  add_custom_command(OUTPUT ${installed}/${tool}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${installed}
                     COMMAND ${DOMIVO_STRIP} -o ${installed}/${tool} $<TARGET_FILE:${tool}>
                     DEPENDS ${tool} VERBATIM)
  list(APPEND installed_programs ${installed}/${tool})
endforeach()
add_custom_target(domivo_installed ALL DEPENDS ${installed_programs})
install(PROGRAMS ${installed_programs} DESTINATION lib/domivo)

# Needs root, debootstrap, lintian and the package archive (or a root cached by an earlier run);
# without them it is skipped (exit code 77). It never starts, stops or changes a service or a file of
# the machine itself: everything happens in its own root, in a mount and process namespace of its own.
add_test(NAME package_install_test
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/package/test_package.py
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/package)
set_tests_properties(package_install_test PROPERTIES
                     LABELS package SKIP_RETURN_CODE 77 TIMEOUT 1800
                     ENVIRONMENT "DOMIVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};DOMIVO_BINARY_DIR=${CMAKE_BINARY_DIR};PYTHONPATH=${CMAKE_SOURCE_DIR}/testing")
