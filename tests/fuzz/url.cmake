# The URL parser, patterns and globs on arbitrary bytes, with the round trip of every serialization.
lumor_fuzz_target(url_parse_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/url_parse_fuzz.cpp LIBS lumor_url)
