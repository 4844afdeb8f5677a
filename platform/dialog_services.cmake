# Alerts (also the last one of a fatal error) and file panels: modal dialogs behind interfaces that tests answer.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/alerts.cpp ${CMAKE_CURRENT_LIST_DIR}/alerts.h
  ${CMAKE_CURRENT_LIST_DIR}/fatal_alert.cpp ${CMAKE_CURRENT_LIST_DIR}/fatal_alert.h
  ${CMAKE_CURRENT_LIST_DIR}/file_panels.cpp ${CMAKE_CURRENT_LIST_DIR}/file_panels.h
  ${CMAKE_CURRENT_LIST_DIR}/focus_return.cpp ${CMAKE_CURRENT_LIST_DIR}/focus_return.h)
target_link_libraries(platform PUBLIC Qt6::Widgets)
