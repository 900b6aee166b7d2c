# The rpc unit: XML-RPC codec, HTTP/1.0 server and its gzip coding, XML-RPC dispatcher, outgoing XML-RPC and HTTP client,
# SMTP client, XMPP client.

domivo_library(domivo_rpc SOURCES
  rpc/xmlrpc.cpp rpc/http_server.cpp rpc/xmlrpc_server.cpp rpc/xmlrpc_client.cpp rpc/http_client.cpp
  rpc/curl_easy.cpp rpc/smtp_client.cpp rpc/xmpp_client.cpp rpc/http_cache.cpp rpc/http_gzip.cpp
  DEPS domivo_base pugixml::pugixml CURL::libcurl Boost::headers Boost::system PkgConfig::SODIUM
       PkgConfig::STROPHE ZLIB::ZLIB)
if(DOMIVO_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Asio's fenced blocks use atomic_thread_fence, which GCC warns that the thread sanitizer cannot see.
  target_compile_options(domivo_rpc PRIVATE -Wno-tsan)
endif()

domivo_test(xmlrpc_test SOURCES tests/rpc/xmlrpc_test.cpp DEPS domivo_rpc)
domivo_test(xmpp_client_test SOURCES tests/rpc/xmpp_client_test.cpp DEPS domivo_rpc)
domivo_test(http_server_test SOURCES tests/rpc/http_server_test.cpp DEPS domivo_rpc LABELS threads)
domivo_test(xmlrpc_peer_test SOURCES tests/rpc/xmlrpc_peer_test.cpp DEPS domivo_rpc LABELS threads)
target_compile_definitions(xmlrpc_peer_test PRIVATE DOMIVO_RPC_TEST_SCRIPTS="${CMAKE_SOURCE_DIR}/tests/rpc")

domivo_fuzz(xmlrpc_fuzz SOURCES fuzz/xmlrpc_fuzz.cpp DEPS domivo_rpc CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/xmlrpc)
domivo_fuzz(http_request_fuzz SOURCES fuzz/http_request_fuzz.cpp DEPS domivo_rpc
            CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/http_request)

domivo_bench(http_bench SOURCES bench/http_bench.cpp DEPS domivo_rpc)
# XML-RPC answers in gzip, through the real service.
domivo_pytest(gzip_answers_test SCRIPT test_gzip_answers.py)

# The HTML tokenizer (libxml2's HTML parser in SAX mode), for the pages the feeds scrape.
domivo_library(domivo_html_tokenizer SOURCES rpc/html_tokenizer.cpp DEPS domivo_base LibXml2::LibXml2)
domivo_test(smtp_client_test SOURCES tests/rpc/smtp_client_test.cpp DEPS domivo_rpc domivo_temp_dir)
# The tests run the real SMTP peer (aiosmtpd) from the source tree.
target_compile_definitions(smtp_client_test PRIVATE DOMIVO_SMTP_PEER_SCRIPT="${CMAKE_SOURCE_DIR}/testing/smtp_peer.py")
domivo_fuzz(smtp_reply_fuzz SOURCES fuzz/smtp_reply_fuzz.cpp DEPS domivo_rpc
            CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/smtp_reply)
