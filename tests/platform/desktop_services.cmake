# Fakes of the desktop services, for the tests of every program.
add_library(desktop_service_fakes STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fake_desktop_services.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_desktop_services.h)
target_link_libraries(desktop_service_fakes PUBLIC quill_options platform)

quill_test(settings_store_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_store_test.cpp LIBS platform)

quill_test(no_session_bus_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/no_session_bus_test.cpp LIBS platform)
quill_test(notifications_test DBUS SOURCES ${CMAKE_CURRENT_LIST_DIR}/notifications_test.cpp LIBS platform)

add_executable(bus_name_holder ${CMAKE_CURRENT_LIST_DIR}/bus_name_holder.cpp)
target_link_libraries(bus_name_holder PRIVATE platform)
quill_test(workspace_test DBUS SOURCES ${CMAKE_CURRENT_LIST_DIR}/workspace_test.cpp LIBS platform)
target_compile_definitions(workspace_test PRIVATE QUILL_BUS_NAME_HOLDER="$<TARGET_FILE:bus_name_holder>")
add_dependencies(workspace_test bus_name_holder)
