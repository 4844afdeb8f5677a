# A held hot key must meet the server's key repeat. Its pasteboard case
# reads xclip's copies with the 100 ms answer ceiling.
quill_test(platform_input_x11_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_services_x11_test.cpp
  LIBS platform X11::X11 Qt6::Widgets Qt6::Test
  X11 AUTOREPEAT HIGH_PRIORITY TIMEOUT 300)
quill_test(terminal_classes_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/terminal_classes_test.cpp LIBS platform)
quill_test(platform_fatal_alert_x11_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fatal_alert_x11_test.cpp
  LIBS platform Qt6::Widgets
  X11 TIMEOUT 300)
# Reads with the helper's 100 ms answer ceiling, from the tests' own owners.
quill_test(platform_pasteboard_x11_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pasteboard_x11_test.cpp
  LIBS platform X11::X11 Qt6::Widgets Qt6::Test
  X11 HIGH_PRIORITY TIMEOUT 300)
# A large text read while another is held waits on disk.
quill_test(platform_pasteboard_on_disk_x11_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pasteboard_on_disk_x11_test.cpp
  LIBS platform X11::X11 Qt6::Widgets Qt6::Test
  X11 TIMEOUT 300)
