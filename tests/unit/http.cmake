# The HTTP client's request building; its transfers are tested over HTTPS in signin_http_it.
lumor_unit_test(http_request_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/http_request_test.cpp
  LIBS lumor_http LABELS http)
