# The calendar and address book sync routes (CalDAV, CardDAV) of the request server. Built into
# domivo_service, whose route dispatch and refusal log they use.
set(DOMIVO_DAV_SOURCES
    service/dav/dav_routes.cpp service/dav/dav_reads.cpp service/dav/dav_writes.cpp service/dav/dav_auth.cpp service/dav/dav_xml.cpp
    service/dav/family_calendar.cpp service/dav/event_reader.cpp)

domivo_pytest(dav_integration_test SCRIPT test_dav.py)
domivo_fuzz(dav_xml_fuzz SOURCES fuzz/dav_xml_fuzz.cpp DEPS domivo_service CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/dav_xml)
domivo_fuzz(dav_ical_fuzz SOURCES fuzz/dav_ical_fuzz.cpp DEPS domivo_service CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/dav_ical)
domivo_test(dav_event_reader_test SOURCES tests/service/dav/event_reader_test.cpp DEPS domivo_service)
