# Test helpers that run under tests/services/run-with.sh.

# Presses one exact X key code (xdotool presses both keys of a modifier pair).
add_executable(xtest-key ${CMAKE_CURRENT_SOURCE_DIR}/services/xtest-key.c)
target_compile_options(xtest-key PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion)
target_link_libraries(xtest-key PRIVATE X11::X11 X11::Xtst)
set_target_properties(xtest-key PROPERTIES AUTOMOC OFF)

# run-with.sh itself: a failed service start is tried again, and a lasting failure named.
add_test(NAME run_with_retry_test COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/services/run_with_retry_test.sh)
set_tests_properties(run_with_retry_test PROPERTIES LABELS integration TIMEOUT 120)
