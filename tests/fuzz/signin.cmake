# The shared record reader: no crash, no sanitizer report, and everything it accepts round-trips.
lumor_fuzz_target(signin_record_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/signin_record_fuzz.cpp
  LIBS lumor_signin)
