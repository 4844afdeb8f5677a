quill_test(long_line_typing_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/long_line_typing_test.cpp LIBS app_core)
