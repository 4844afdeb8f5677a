quill_test(keymap_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/keymap_test.cpp LIBS platform)
quill_test(no_display_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/no_display_test.cpp LIBS settings)
quill_test(key_grab_probe_test X11
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/key_grab_probe_test.cpp LIBS settings X11::X11)
