# The URL library: hand-written tables, and differential runs against the reference implementations
# (the whatwg-url and urlpattern-polyfill packages) that the node scripts ask at test time.
lumor_unit_test(url_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/url_test.cpp LIBS lumor_url LABELS url)

add_executable(url_differential ${CMAKE_SOURCE_DIR}/tests/url-reference/url_differential.cpp)
target_link_libraries(url_differential PRIVATE lumor_url)

find_program(LUMOR_NODE node)
set(url_reference ${CMAKE_SOURCE_DIR}/tests/url-reference)
add_test(NAME url.differential_whatwg
         COMMAND ${CMAKE_COMMAND} -DNODE=${LUMOR_NODE} -DSCRIPT=${url_reference}/whatwg_url_expect.js
                 -DCOMPARE=$<TARGET_FILE:url_differential> -DMODE=urls
                 -DCASES=${CMAKE_CURRENT_BINARY_DIR}/url_whatwg_cases.json
                 -P ${url_reference}/run_differential.cmake)
add_test(NAME url.differential_pattern
         COMMAND ${CMAKE_COMMAND} -DNODE=${LUMOR_NODE} -DSCRIPT=${url_reference}/node_pattern_expect.js
                 -DCOMPARE=$<TARGET_FILE:url_differential> -DMODE=patterns
                 -DCASES=${CMAKE_CURRENT_BINARY_DIR}/url_pattern_cases.json
                 "-DARGS=${LUMOR_PLATFORM_ORIGIN}|${LUMOR_SECOND_ORIGIN}|${LUMOR_PLATFORM_DOMAIN}"
                 -P ${url_reference}/run_differential.cmake)
set_tests_properties(url.differential_whatwg url.differential_pattern PROPERTIES LABELS "unit;url" TIMEOUT 300)
