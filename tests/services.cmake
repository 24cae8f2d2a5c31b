# Test helpers that run under tests/services/run-with.sh.

# Presses one exact X key code (xdotool presses both keys of a modifier pair).
add_executable(xtest-key ${CMAKE_CURRENT_SOURCE_DIR}/services/xtest-key.c)
target_compile_options(xtest-key PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion)
target_link_libraries(xtest-key PRIVATE X11::X11 X11::Xtst)
set_target_properties(xtest-key PROPERTIES AUTOMOC OFF)

# run-with.sh itself: a failed service start is tried again, and a lasting failure named.
add_test(NAME run_with_retry_test COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/services/run_with_retry_test.sh)
set_tests_properties(run_with_retry_test PROPERTIES LABELS integration TIMEOUT 120)
# Presses keys on a Wayland compositor through a virtual keyboard with the seat's keymap.
pkg_check_modules(WL_KEY_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
set(_wl_key_xml ${PROJECT_SOURCE_DIR}/protocols/virtual-keyboard-unstable-v1.xml)
set(_wl_key_gen ${CMAKE_CURRENT_BINARY_DIR}/wl-key-protocol)
file(MAKE_DIRECTORY ${_wl_key_gen})
add_custom_command(OUTPUT ${_wl_key_gen}/virtual-keyboard-unstable-v1-client-protocol.h
  ${_wl_key_gen}/virtual-keyboard-unstable-v1-protocol.c
  COMMAND ${WAYLAND_SCANNER} client-header ${_wl_key_xml} ${_wl_key_gen}/virtual-keyboard-unstable-v1-client-protocol.h
  COMMAND ${WAYLAND_SCANNER} private-code ${_wl_key_xml} ${_wl_key_gen}/virtual-keyboard-unstable-v1-protocol.c
  DEPENDS ${_wl_key_xml} VERBATIM)
add_executable(wl-key ${CMAKE_CURRENT_SOURCE_DIR}/services/wl-key.c
  ${_wl_key_gen}/virtual-keyboard-unstable-v1-protocol.c)
target_include_directories(wl-key SYSTEM PRIVATE ${_wl_key_gen})
target_compile_options(wl-key PRIVATE -Wall -Wextra -Wpedantic)
target_link_libraries(wl-key PRIVATE PkgConfig::WL_KEY_CLIENT PkgConfig::XKBCOMMON)
set_target_properties(wl-key PROPERTIES AUTOMOC OFF)
