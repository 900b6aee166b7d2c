# The screen-saver handler ("handler.ScreenSaverHandler"): topic files and rotation, the picture,
# media and link panels, and the weather, traffic incident and airport feeds.
domivo_library(domivo_screensaver
  SOURCES handler/screensaver/xml_lookup.cpp handler/screensaver/topic_files.cpp
          handler/screensaver/picture_folders.cpp handler/screensaver/panel_markup.cpp
          handler/screensaver/screen_saver_handler.cpp handler/screensaver/feeds/feed_fetch.cpp
          handler/screensaver/feeds/table_scraper.cpp handler/screensaver/feeds/weather.cpp
          handler/screensaver/feeds/traffic_incidents.cpp handler/screensaver/feeds/airport_status.cpp
          handler/screensaver/feeds/feed_refresher.cpp
  DEPS domivo_html_tokenizer domivo_calendar_domain domivo_setup domivo_applog domivo_conf domivo_rpc domivo_bundled domivo_base pugixml::pugixml)
domivo_test(screensaver_topics_test
  SOURCES tests/handler/screensaver/topic_files_test.cpp
  DEPS domivo_screensaver domivo_testing)
domivo_test(screensaver_panels_test
  SOURCES tests/handler/screensaver/panels_test.cpp
  DEPS domivo_screensaver domivo_testing)
# The calendar handler's older panel entry, which this handler builds for the calendar page.
domivo_test(screensaver_calendar_panels_test
  SOURCES tests/handler/screensaver/calendar_panels_test.cpp
  DEPS domivo_calendar domivo_testing)
domivo_test(screensaver_xml_lookup_test
  SOURCES tests/handler/screensaver/xml_lookup_test.cpp
  DEPS domivo_screensaver domivo_testing)
domivo_test(screensaver_feeds_test
  SOURCES tests/handler/screensaver/feeds_test.cpp
  DEPS domivo_screensaver domivo_testing)
domivo_fuzz(table_scraper_fuzz SOURCES fuzz/table_scraper_fuzz.cpp DEPS domivo_screensaver
            CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/table_scraper)
domivo_bench(screensaver_bench SOURCES bench/screensaver_bench.cpp DEPS domivo_screensaver domivo_temp_dir)
domivo_pytest(screensaver_integration_test SCRIPT test_screensaver.py)
domivo_pytest(feed_answers_integration_test SCRIPT test_feed_answers.py)
target_compile_definitions(screensaver_feeds_test PRIVATE
  DOMIVO_FIXTURES="${CMAKE_SOURCE_DIR}/tests/integration/fixtures/screensaver")
if(TARGET screensaver_bench)
  target_compile_definitions(screensaver_bench PRIVATE
    DOMIVO_FIXTURES="${CMAKE_SOURCE_DIR}/tests/integration/fixtures/screensaver")
endif()
foreach(target airport_status traffic_incidents screensaver_topics)
  domivo_fuzz(${target}_fuzz SOURCES fuzz/${target}_fuzz.cpp DEPS domivo_screensaver
              CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/${target})
endforeach()
domivo_pytest(hanging_peers_integration_test SCRIPT test_hanging_peers.py)
