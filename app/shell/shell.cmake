# The application shell: start-up, helper supervision, remote configuration,
# zoom, and the preferences window with its shortcut recorder.
quill_library(app_shell
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_delegate.cpp ${CMAKE_CURRENT_LIST_DIR}/app_delegate.h
    ${CMAKE_CURRENT_LIST_DIR}/app_delegate_settings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clipboard_helper_supervision.cpp ${CMAKE_CURRENT_LIST_DIR}/clipboard_helper_supervision.h
    ${CMAKE_CURRENT_LIST_DIR}/notes_window_access.h
    ${CMAKE_CURRENT_LIST_DIR}/remote_config_fetch.cpp ${CMAKE_CURRENT_LIST_DIR}/remote_config_fetch.h
    ${CMAKE_CURRENT_LIST_DIR}/main_window_access.cpp ${CMAKE_CURRENT_LIST_DIR}/main_window_access.h
    ${CMAKE_CURRENT_LIST_DIR}/quillarium_app.cpp ${CMAKE_CURRENT_LIST_DIR}/quillarium_app.h
    ${CMAKE_CURRENT_LIST_DIR}/write_failure_alerts.cpp ${CMAKE_CURRENT_LIST_DIR}/write_failure_alerts.h
    ${CMAKE_CURRENT_LIST_DIR}/../preferences/preferences.cpp ${CMAKE_CURRENT_LIST_DIR}/../preferences/preferences.h
    ${CMAKE_CURRENT_LIST_DIR}/../preferences/preferences_view.cpp ${CMAKE_CURRENT_LIST_DIR}/../preferences/preferences_view.h
    ${CMAKE_CURRENT_LIST_DIR}/../preferences/preferences_window.cpp ${CMAKE_CURRENT_LIST_DIR}/../preferences/preferences_window.h
    ${CMAKE_CURRENT_LIST_DIR}/../preferences/shortcut_input.cpp ${CMAKE_CURRENT_LIST_DIR}/../preferences/shortcut_input.h
    ${CMAKE_CURRENT_LIST_DIR}/../preferences/shortcut_recorder.cpp ${CMAKE_CURRENT_LIST_DIR}/../preferences/shortcut_recorder.h
  DEPS app_core settings platform viewkit QScintilla::QScintilla Qt6::Widgets Qt6::Network)
# The base address of the remote configuration service; empty means no request.
target_compile_definitions(app_shell PRIVATE QUILLARIUM_CONFIG_URL="${QUILLARIUM_CONFIG_URL}")
