# The messaging handler ("handler.JBotHandler").
domivo_library(domivo_jbot SOURCES handler/jbot/jbot_handler.cpp
  DEPS domivo_setup domivo_store domivo_rpc domivo_applog domivo_conf domivo_base)
domivo_test(jbot_handler_test SOURCES tests/handler/jbot/jbot_handler_test.cpp
            DEPS domivo_jbot domivo_testing LABELS threads)
