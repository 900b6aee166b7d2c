# The persistent record classes, one folder per domain. Each domain registers its own classes
# (records/<domain>/<domain>_records.cpp); records/records.cpp calls every domain's registration.
set(DOMIVO_RECORDS_HOUSEHOLD
    records/household/household_records.cpp records/household/user_data.cpp
    records/household/family_data_obj.cpp records/household/register.cpp)
set(DOMIVO_RECORDS_ADDRESSBOOK
    records/addressbook/contact.cpp records/addressbook/address_book_obj.cpp records/addressbook/group_obj.cpp
    records/addressbook/register.cpp)
set(DOMIVO_RECORDS_CALENDAR
    records/calendar/event_parts.cpp records/calendar/event_obj.cpp records/calendar/simple_entry_obj.cpp
    records/calendar/repeating_entry_obj.cpp records/calendar/chore_obj.cpp records/calendar/journal.cpp
    records/calendar/event_list_obj.cpp records/calendar/event_queries.cpp records/calendar/occurrences.cpp
    records/calendar/date_script.cpp records/calendar/yearly_dates.cpp
    records/calendar/register.cpp)
set(DOMIVO_RECORDS_LISTS
    records/lists/list_maker_item.cpp records/lists/category.cpp records/lists/list_map_obj.cpp
    records/lists/register.cpp)
set(DOMIVO_RECORDS_LOCATION
    records/location/location_obj.cpp records/location/location_history_obj.cpp records/location/register.cpp)
set(DOMIVO_RECORDS_SETUP records/setup/setup_page_list_obj.cpp records/setup/register.cpp
    records/setup/password_protection.cpp records/setup/sync_passwords.cpp records/setup/random_text.cpp
    records/setup/sync_names.cpp)

domivo_library(domivo_records SOURCES
  records/name_sort.cpp records/record_fields.cpp records/root_keys.cpp records/record_ops.cpp records/records.cpp
  ${DOMIVO_RECORDS_HOUSEHOLD} ${DOMIVO_RECORDS_ADDRESSBOOK} ${DOMIVO_RECORDS_CALENDAR} ${DOMIVO_RECORDS_LISTS}
  ${DOMIVO_RECORDS_LOCATION} ${DOMIVO_RECORDS_SETUP}
  DEPS domivo_store domivo_applog domivo_conf domivo_bundled domivo_base PkgConfig::SODIUM)

domivo_bench(address_book_bench SOURCES bench/address_book_bench.cpp DEPS domivo_records domivo_scratch_store)
domivo_bench(calendar_query_bench SOURCES bench/calendar_query_bench.cpp DEPS domivo_records domivo_scratch_store domivo_calendar_mix)
if(TARGET calendar_query_bench)
  # The form's repeats are timed with the real date script from the source tree.
  target_compile_definitions(calendar_query_bench PRIVATE DOMIVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
domivo_fuzz(date_reading_fuzz SOURCES fuzz/date_reading_fuzz.cpp DEPS domivo_records
            CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/date_reading)
domivo_fuzz(date_script_output_fuzz SOURCES fuzz/date_script_output_fuzz.cpp DEPS domivo_records
            CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/date_script_output)
