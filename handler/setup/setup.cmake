# The set-up handler: the primary, personal and preference pages, stored passwords.
domivo_library(domivo_setup SOURCES
  handler/setup/setup_handler.cpp handler/setup/address_lines.cpp
  handler/setup/setup_entries.cpp handler/setup/mail_settings_pages.cpp handler/setup/mail_test.cpp
  handler/setup/contact_import.cpp handler/setup/household_pages.cpp handler/setup/page_entries.cpp handler/setup/feed_token.cpp handler/setup/backup_ops.cpp
  handler/setup/sync_passwords.cpp
  DEPS domivo_mailer domivo_ident domivo_addressbook domivo_records domivo_backup domivo_store domivo_applog domivo_conf domivo_base PkgConfig::SODIUM)

domivo_test(setup_units_test
  SOURCES tests/handler/setup/address_lines_test.cpp
  DEPS domivo_setup domivo_testing)
domivo_test(setup_handler_test SOURCES tests/handler/setup/setup_handler_test.cpp DEPS domivo_setup domivo_testing)
domivo_pytest(setup_integration_test SCRIPT test_setup.py)
domivo_pytest(birthdays_integration_test SCRIPT test_birthdays.py)
domivo_test(setup_mail_settings_test SOURCES tests/handler/setup/mail_settings_test.cpp DEPS domivo_setup domivo_testing)
domivo_test(setup_contact_import_test SOURCES tests/handler/setup/contact_import_test.cpp DEPS domivo_setup domivo_testing)
domivo_pytest(setup_mail_integration_test SCRIPT test_setup_mail.py)
domivo_pytest(contact_import_integration_test SCRIPT test_contact_import.py)
domivo_test(setup_entries_test SOURCES tests/handler/setup/setup_entries_test.cpp DEPS domivo_setup domivo_testing)
domivo_test(household_pages_test SOURCES tests/handler/setup/household_pages_test.cpp DEPS domivo_setup domivo_testing)
domivo_pytest(setup_pages_integration_test SCRIPT test_setup_pages.py)
domivo_pytest(mail_checks_integration_test SCRIPT test_mail_checks.py)
domivo_pytest(secrets_integration_test SCRIPT test_secrets.py)
domivo_test(mail_checks_test SOURCES tests/handler/setup/mail_checks_test.cpp DEPS domivo_setup domivo_testing)
# The tests run the real SMTP peer (aiosmtpd) from the source tree.
target_compile_definitions(mail_checks_test PRIVATE DOMIVO_SMTP_PEER_SCRIPT="${CMAKE_SOURCE_DIR}/testing/smtp_peer.py")
