# Alerts answered by key, window manager and click; signals that ask to quit.
quill_test(alerts_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/alerts_test.cpp LIBS platform)
