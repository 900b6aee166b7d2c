# The instant-messaging session and its control server (JBotThread).
domivo_library(domivo_messaging
  SOURCES service/messaging/session_text.cpp service/messaging/jabber_session.cpp
          service/messaging/jbot_thread.cpp
  DEPS domivo_rpc domivo_applog domivo_conf domivo_base)
domivo_test(session_text_test SOURCES tests/service/messaging/session_text_test.cpp DEPS domivo_messaging)
domivo_pytest(messaging_integration_test SCRIPT test_messaging.py)
