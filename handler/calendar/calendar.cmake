# The calendar handler ("handler.CalendarHandler").
domivo_library(domivo_calendar
  SOURCES handler/calendar/calendar_handler.cpp handler/calendar/calendar_changes.cpp
          handler/calendar/calendar_views.cpp handler/calendar/change_notices.cpp
  DEPS domivo_records domivo_store domivo_applog domivo_conf domivo_base)
domivo_test(calendar_entry_test
  SOURCES tests/handler/calendar/calendar_entry_test.cpp
  DEPS domivo_calendar domivo_testing)
domivo_test(calendar_changes_test
  SOURCES tests/handler/calendar/calendar_changes_test.cpp
  DEPS domivo_calendar domivo_testing)
