# The request server: the Listener service class, dispatch to the handlers, picture GET.

domivo_test(picture_get_test SOURCES tests/service/picture_get_test.cpp service/picture_get.cpp DEPS domivo_conf)
