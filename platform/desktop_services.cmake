# Settings stores, notifications between the programs, and the running
# programs of the session, over QSettings and the D-Bus session bus.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/settings_store.cpp ${CMAKE_CURRENT_LIST_DIR}/settings_store.h
  ${CMAKE_CURRENT_LIST_DIR}/shared_suite.cpp ${CMAKE_CURRENT_LIST_DIR}/shared_suite.h
  ${CMAKE_CURRENT_LIST_DIR}/session_bus.cpp ${CMAKE_CURRENT_LIST_DIR}/session_bus.h
  ${CMAKE_CURRENT_LIST_DIR}/notifications.cpp ${CMAKE_CURRENT_LIST_DIR}/notifications.h
  ${CMAKE_CURRENT_LIST_DIR}/workspace.cpp ${CMAKE_CURRENT_LIST_DIR}/workspace.h)
target_link_libraries(platform PUBLIC Qt6::DBus)
