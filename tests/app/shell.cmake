# The application shell: start-up, preferences, shortcut input, helper
# supervision and remote configuration.
quill_test(preferences_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/preferences_test.cpp ${CMAKE_CURRENT_LIST_DIR}/shortcut_input_test.cpp
  LIBS app_shell desktop_service_fakes)
quill_test(app_delegate_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_delegate_test.cpp
  LIBS app_shell desktop_service_fakes)
quill_test(shortcut_collision_x11_test X11
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shortcut_collision_x11_test.cpp ${CMAKE_CURRENT_LIST_DIR}/foreign_key_grab.cpp
          ${CMAKE_CURRENT_LIST_DIR}/foreign_key_grab.h
  LIBS app_shell desktop_service_fakes X11::X11 TIMEOUT 300)
quill_test(clipboard_helper_supervision_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clipboard_helper_supervision_test.cpp
  LIBS app_shell desktop_service_fakes)
quill_test(clipboard_helper_bus_test DBUS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clipboard_helper_bus_test.cpp
  LIBS app_shell TIMEOUT 300)
target_compile_definitions(clipboard_helper_bus_test PRIVATE QUILL_BUS_NAME_HOLDER="$<TARGET_FILE:bus_name_holder>")
add_dependencies(clipboard_helper_bus_test bus_name_holder)
quill_test(remote_config_fetch_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_config_fetch_test.cpp
  LIBS app_shell desktop_service_fakes Qt6::Network TIMEOUT 300)
# The whole product under Xvfb: window, helper, preferences, quit.
add_test(NAME shell_e2e_test
  COMMAND ${QUILL_TEST_RUNNER} --x11 --dbus --high-priority -- ${CMAKE_CURRENT_LIST_DIR}/shell_e2e_test.sh $<TARGET_FILE:Quillarium>)
set_tests_properties(shell_e2e_test PROPERTIES LABELS "x11;dbus;e2e" TIMEOUT 300)
