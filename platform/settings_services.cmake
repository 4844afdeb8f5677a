# Key codes for the X server, the probe for key combinations other clients
# hold, and login items as XDG autostart entries.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/keymap.cpp ${CMAKE_CURRENT_LIST_DIR}/keymap.h
  ${CMAKE_CURRENT_LIST_DIR}/key_grab_probe.cpp ${CMAKE_CURRENT_LIST_DIR}/key_grab_probe.h
  ${CMAKE_CURRENT_LIST_DIR}/login_items.cpp ${CMAKE_CURRENT_LIST_DIR}/login_items.h)
target_link_libraries(platform PUBLIC X11::X11)
