# The set-up handler: the page store, the primary, personal and preference pages, stored passwords.
if(NOT TARGET PkgConfig::DOMIVO_SETUP_SODIUM)
  pkg_check_modules(DOMIVO_SETUP_SODIUM REQUIRED IMPORTED_TARGET libsodium)
endif()

domivo_library(domivo_setup SOURCES
  handler/setup/setup_handler.cpp handler/setup/setup_page_list_obj.cpp handler/setup/address_lines.cpp
  handler/setup/password_protection.cpp
  DEPS domivo_addressbook domivo_records domivo_store domivo_applog domivo_conf domivo_base
       PkgConfig::DOMIVO_SETUP_SODIUM)

domivo_test(setup_units_test SOURCES tests/handler/address_lines_test.cpp tests/handler/password_protection_test.cpp
  DEPS domivo_setup)
domivo_test(setup_handler_test SOURCES tests/handler/setup_handler_test.cpp tests/odb/records_test_support.cpp
  DEPS domivo_setup)
domivo_pytest(setup_integration_test SCRIPT test_setup.py)
