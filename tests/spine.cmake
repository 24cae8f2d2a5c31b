find_package(Qt6 REQUIRED COMPONENTS Test)
talvo_test(config_test LABEL unit SOURCES unit/config_test.cpp QT)
talvo_test(settings_test LABEL unit SOURCES unit/settings_test.cpp QT LIBS Qt6::Test)
# Mounts a small tmpfs over its data folder in a mount namespace of its own (as root).
talvo_test(settings_files_test LABEL unit SOURCES unit/settings_files_test.cpp QT LIBS Qt6::Test)
talvo_test(app_log_test LABEL "unit;threaded" SOURCES unit/app_log_test.cpp)
talvo_test(hotkey_test LABEL unit SOURCES unit/hotkey_test.cpp)
talvo_test(secret_service_test LABEL integration SOURCES integration/secret_service_test.cpp QT SERVICES keyring)
talvo_test(keychain_deadline_test LABEL "unit;threaded" SOURCES unit/keychain_deadline_test.cpp)
talvo_test(keyring_faults_test LABEL "integration;threaded" SOURCES integration/keyring_faults_test.cpp QT
  SERVICES keyring LIBS Qt6::Test)
talvo_test(no_secret_service_test LABEL integration SOURCES integration/no_secret_service_test.cpp QT)
talvo_test(startup_test LABEL e2e SOURCES e2e/startup_test.cpp SERVICES tray keyring)
add_dependencies(startup_test talvo)
talvo_test(single_instance_test LABEL unit SOURCES unit/single_instance_test.cpp QT)
talvo_test(command_line_test LABEL unit SOURCES unit/command_line_test.cpp QT)
# Pings a window of the real binary every 50 ms through a dictation, healthy and with a
# hung service, and prints the longest stall.
talvo_test(stall_probe_e2e_test LABEL e2e SOURCES e2e/stall_probe_e2e_test.cpp SERVICES tray pulse keyring
  TIMEOUT 300)
add_dependencies(stall_probe_e2e_test talvo text_sink)
talvo_test(instance_bus_test LABEL integration SOURCES integration/instance_bus_test.cpp QT SERVICES keyring
  LIBS Qt6::DBus)
