# Typed text kept through every way out of a store fault; the waits at start.
quill_test(unsaved_changes_window_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/unsaved_changes_window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notes_window_fixture.h ${CMAKE_CURRENT_LIST_DIR}/lock_holder.h
  LIBS app_core desktop_service_fakes TIMEOUT 300)
# The real program ended by signals under a held lock, and its waiting box.
add_test(NAME quit_keeps_text_e2e_test
  COMMAND ${QUILL_TEST_RUNNER} --x11 --dbus -- ${CMAKE_CURRENT_LIST_DIR}/quit_keeps_text_e2e_test.sh $<TARGET_FILE:Quillarium>)
set_tests_properties(quit_keeps_text_e2e_test PROPERTIES LABELS "x11;dbus;e2e" TIMEOUT 600)
