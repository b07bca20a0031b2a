# The shared sign-in library: pure rules here; the keyring, lock stress and HTTPS tests below.
lumor_unit_test(signin_record_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/signin_record_test.cpp
  LIBS lumor_signin LABELS signin)

lumor_unit_test(signin_text_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/signin_text_test.cpp
  LIBS lumor_signin LABELS signin)

# A contender of the lock stress test: a real process of its own.
add_executable(signin_lock_worker ${CMAKE_CURRENT_SOURCE_DIR}/signin_lock_worker.cpp)
target_link_libraries(signin_lock_worker PRIVATE lumor_signin)

lumor_unit_test(signin_lock_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/signin_lock_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/signin_lock_attempts.cpp
  LIBS lumor_signin lumor_process LABELS signin)
target_compile_definitions(signin_lock_test PRIVATE
  LUMOR_LOCK_WORKER="$<TARGET_FILE:signin_lock_worker>")
add_dependencies(signin_lock_test signin_lock_worker)
