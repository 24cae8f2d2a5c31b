# Test helpers that run under tests/services/run-with.sh.

# Presses one exact X key code (xdotool presses both keys of a modifier pair).
add_executable(xtest-key ${CMAKE_CURRENT_SOURCE_DIR}/services/xtest-key.c)
target_compile_options(xtest-key PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion)
target_link_libraries(xtest-key PRIVATE X11::X11 X11::Xtst)
set_target_properties(xtest-key PROPERTIES AUTOMOC OFF)
