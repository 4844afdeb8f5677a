# The application shell: start-up, preferences, shortcut input, helper
# supervision and remote configuration.
quill_test(preferences_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/preferences_test.cpp ${CMAKE_CURRENT_LIST_DIR}/shortcut_input_test.cpp
  LIBS app_shell)
quill_test(app_delegate_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_delegate_test.cpp
  LIBS app_shell desktop_service_fakes)
quill_test(shortcut_collision_x11_test X11
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shortcut_collision_x11_test.cpp ${CMAKE_CURRENT_LIST_DIR}/foreign_key_grab.cpp
          ${CMAKE_CURRENT_LIST_DIR}/foreign_key_grab.h
  LIBS app_shell X11::X11 TIMEOUT 120)
