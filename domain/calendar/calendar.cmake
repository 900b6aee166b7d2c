# The calendar's domain services: typed views over the event container (the journal and the
# appointments among them), the time ordering, the family.
domivo_library(domivo_calendar_domain
  SOURCES domain/calendar/occurrence.cpp domain/calendar/time_order.cpp domain/calendar/views.cpp
          domain/calendar/changes.cpp domain/calendar/activities.cpp
          domain/calendar/family.cpp domain/calendar/appointments.cpp domain/calendar/journal.cpp
  DEPS domivo_records domivo_store domivo_base)
domivo_test(calendar_domain_test
  SOURCES tests/domain/calendar/views_test.cpp tests/domain/calendar/time_order_test.cpp
          tests/domain/calendar/family_test.cpp tests/domain/calendar/changes_test.cpp
          tests/domain/calendar/appointments_test.cpp tests/domain/calendar/journal_test.cpp
  DEPS domivo_calendar_domain domivo_testing)
