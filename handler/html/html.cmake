# The HTML pages: the month page and print view, the day popups and day planner (handler.Htmlrender),
# and the page layout manager with the weather box (handler.HtmlLayoutMgr).
domivo_library(domivo_html
  SOURCES handler/html/html_text.cpp handler/html/page_state.cpp handler/html/html_render.cpp
          handler/html/month_page.cpp handler/html/day_popups.cpp handler/html/day_planner.cpp
          handler/html/weather_panel.cpp handler/html/html_layout_mgr.cpp
  DEPS domivo_calendar_domain domivo_calendar domivo_setup domivo_records domivo_store domivo_applog domivo_conf domivo_bundled
       domivo_base pugixml::pugixml)

domivo_test(html_units_test
  SOURCES tests/handler/html/html_text_test.cpp tests/handler/html/page_state_test.cpp
          tests/handler/html/weather_panel_test.cpp
  DEPS domivo_html)
# The month page, the print page and the day popups over a real store.
domivo_test(html_pages_test
  SOURCES tests/handler/html/month_page_test.cpp tests/handler/html/day_popups_test.cpp
  DEPS domivo_html domivo_testing)
domivo_pytest(html_pages_integration_test SCRIPT test_html_pages.py)
domivo_bench(html_month_bench SOURCES bench/html_month_bench.cpp DEPS domivo_html domivo_scratch_store)
domivo_fuzz(weather_panel_fuzz SOURCES fuzz/weather_panel_fuzz.cpp DEPS domivo_html
            CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/weather_panel)
domivo_fuzz(layout_file_fuzz SOURCES fuzz/layout_file_fuzz.cpp DEPS domivo_html
            CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/layout_file)
