# Clipboard, global hot keys, synthetic keystrokes, the keyboard layout and
# the focused window,
# over Qt and a private Xlib connection.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/x11_connection.cpp ${CMAKE_CURRENT_LIST_DIR}/x11_connection.h
  ${CMAKE_CURRENT_LIST_DIR}/x11_error_trap.cpp ${CMAKE_CURRENT_LIST_DIR}/x11_error_trap.h
  ${CMAKE_CURRENT_LIST_DIR}/hotkey.cpp ${CMAKE_CURRENT_LIST_DIR}/hotkey.h
  ${CMAKE_CURRENT_LIST_DIR}/synthetic_keys.cpp ${CMAKE_CURRENT_LIST_DIR}/synthetic_keys.h
  ${CMAKE_CURRENT_LIST_DIR}/keyboard_layout.cpp ${CMAKE_CURRENT_LIST_DIR}/keyboard_layout.h
  ${CMAKE_CURRENT_LIST_DIR}/keyboard_layout_x11.h
  ${CMAKE_CURRENT_LIST_DIR}/focused_window.cpp ${CMAKE_CURRENT_LIST_DIR}/focused_window.h
  ${CMAKE_CURRENT_LIST_DIR}/x_client_process.h
  ${CMAKE_CURRENT_LIST_DIR}/terminal_classes.cpp ${CMAKE_CURRENT_LIST_DIR}/terminal_classes.h
  ${CMAKE_CURRENT_LIST_DIR}/pasteboard.cpp ${CMAKE_CURRENT_LIST_DIR}/pasteboard.h
  ${CMAKE_CURRENT_LIST_DIR}/pasteboard_x11_reader.cpp ${CMAKE_CURRENT_LIST_DIR}/pasteboard_x11_reader.h
  ${CMAKE_CURRENT_LIST_DIR}/pasteboard_x11_reader_request.h
  ${CMAKE_CURRENT_LIST_DIR}/pasteboard_x11_reader_changes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pasteboard_x11_reader_requests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pasteboard_x11_reader_slices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pasteboard_x11_reader_transfers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pasteboard_x11_reader_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pasteboard_x11_reader_end.cpp
  ${CMAKE_CURRENT_LIST_DIR}/large_text_holds.cpp ${CMAKE_CURRENT_LIST_DIR}/large_text_holds.h
  ${CMAKE_CURRENT_LIST_DIR}/text_on_disk.cpp ${CMAKE_CURRENT_LIST_DIR}/text_on_disk.h
  ${CMAKE_CURRENT_LIST_DIR}/parked_texts.cpp ${CMAKE_CURRENT_LIST_DIR}/parked_texts.h)
target_link_libraries(platform PUBLIC Qt6::Gui Qt6::Widgets X11::X11 X11::Xtst X11::Xfixes X11::XRes X11::xcb)
