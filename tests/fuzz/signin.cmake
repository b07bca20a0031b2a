# The shared record reader: no crash, no sanitizer report, and everything it accepts round-trips.
lumor_fuzz_target(signin_record_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/signin_record_fuzz.cpp
  LIBS lumor_signin)

# The next path, percent-encoding and the marker reader against their invariants.
lumor_fuzz_target(signin_text_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/signin_text_fuzz.cpp
  LIBS lumor_signin)
