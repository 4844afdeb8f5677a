# Compile options for our own targets (never applied to third-party code).
add_library(quill_options INTERFACE)
target_include_directories(quill_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(quill_options INTERFACE -Wall -Wextra)
if(QUILLARIUM_WERROR)
  target_compile_options(quill_options INTERFACE -Werror)
endif()
if(QUILLARIUM_SANITIZE)
  target_compile_options(quill_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(quill_options INTERFACE -fsanitize=address,undefined)
endif()

# quill_library(NAME SOURCES... DEPS ...): one static library per subsystem.
function(quill_library name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${Q_SOURCES})
  target_link_libraries(${name} PUBLIC quill_options ${Q_DEPS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
endfunction()
