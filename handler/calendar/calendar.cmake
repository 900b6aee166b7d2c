# Sending one mail request (used by the calendar's sender threads and the set-up's test mail).
domivo_library(domivo_mailer SOURCES handler/calendar/mailer.cpp DEPS domivo_rpc domivo_applog domivo_base)

# The calendar handler ("handler.CalendarHandler").
domivo_library(domivo_calendar
  SOURCES handler/calendar/calendar_handler.cpp handler/calendar/calendar_changes.cpp
          handler/calendar/calendar_views.cpp handler/calendar/calendar_lists.cpp
          handler/calendar/calendar_registration.cpp handler/calendar/change_notices.cpp
          handler/calendar/reminder_mail.cpp handler/calendar/reminder_schedule.cpp
          handler/calendar/mail_settings.cpp
          handler/calendar/vcalendar.cpp handler/calendar/calendar_display.cpp
          handler/calendar/ical_lines.cpp handler/calendar/ical_zone.cpp handler/calendar/ical_rules.cpp
          handler/calendar/ical_feed.cpp
  DEPS domivo_calendar_domain domivo_screensaver domivo_mailer domivo_ident domivo_setup domivo_records domivo_store domivo_applog domivo_conf domivo_base)
domivo_test(calendar_entry_test
  SOURCES tests/handler/calendar/calendar_entry_test.cpp
  DEPS domivo_calendar domivo_testing)
domivo_test(calendar_registration_test
  SOURCES tests/handler/calendar/calendar_registration_test.cpp
  DEPS domivo_calendar domivo_testing)
domivo_pytest(registration_integration_test SCRIPT test_registration.py)
domivo_test(calendar_views_test
  SOURCES tests/handler/calendar/calendar_views_test.cpp
  DEPS domivo_calendar domivo_testing)
domivo_test(calendar_lists_test
  SOURCES tests/handler/calendar/calendar_lists_test.cpp
  DEPS domivo_calendar domivo_testing)
domivo_pytest(lists_integration_test SCRIPT test_lists.py)
domivo_bench(calendar_lists_bench SOURCES bench/calendar_lists_bench.cpp
             DEPS domivo_calendar domivo_records domivo_store domivo_scratch_store)
domivo_test(calendar_changes_test
  SOURCES tests/handler/calendar/calendar_changes_test.cpp
  DEPS domivo_calendar domivo_testing)
domivo_pytest(calendar_integration_test SCRIPT test_calendar.py)
# Records stored with odd values: every view, page, digest and feed answers for the rest.
domivo_pytest(damaged_records_integration_test SCRIPT test_damaged_records.py)
domivo_pytest(digest_integration_test SCRIPT test_digest.py)
# The service's own reminders and digests at their moments, with a chosen clock.
domivo_pytest(reminders_integration_test SCRIPT test_reminders.py)
domivo_test(calendar_mail_test
  SOURCES tests/handler/calendar/calendar_mail_test.cpp
  DEPS domivo_calendar domivo_testing)
domivo_test(mailer_test SOURCES tests/handler/calendar/mailer_test.cpp DEPS domivo_mailer domivo_scratch_store domivo_temp_dir)
# The tests run the real SMTP peer (aiosmtpd) from the source tree.
target_compile_definitions(mailer_test PRIVATE DOMIVO_SMTP_PEER_SCRIPT="${CMAKE_SOURCE_DIR}/testing/smtp_peer.py")
domivo_test(ical_feed_test
  SOURCES tests/handler/calendar/ical_feed_test.cpp
  DEPS domivo_calendar domivo_testing)
# Free-form schedules are answered by the real date script of the source tree.
target_compile_definitions(ical_feed_test PRIVATE DOMIVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
domivo_pytest(ical_feed_integration_test SCRIPT test_ical_feed.py)
# Stored texts with control characters, broken UTF-8 and line breaks: the views and the mail.
domivo_pytest(stored_texts_integration_test SCRIPT test_stored_texts.py)
# When the service reminds: leads, due moments, digest times, the record of what was sent.
domivo_test(reminder_schedule_test
  SOURCES tests/handler/calendar/reminder_schedule_test.cpp
  DEPS domivo_calendar domivo_testing)
