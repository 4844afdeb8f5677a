# The three programs are laid out as one application bundle in the build tree:
#   Quillarium.app/Contents/MacOS/Quillarium
#   Quillarium.app/Contents/Applications/QuillariumClipboard.app/Contents/MacOS/QuillariumClipboard
#   Quillarium.app/Contents/Library/LoginItems/QuillariumHelper.app/Contents/MacOS/QuillariumHelper
# Each bundle carries an Info.plist with its identifier and version; programs
# find their bundle from their own executable path.
set(QUILLARIUM_BUNDLE_DIR "${PROJECT_BINARY_DIR}/Quillarium.app")
set(QUILLARIUM_BUNDLE_VERSION "${PROJECT_VERSION}")

# quill_bundle_executable(TARGET BUNDLE_CONTENTS_DIR IDENTIFIER)
function(quill_bundle_executable target contents_dir identifier)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${contents_dir}/MacOS")
  set(BUNDLE_IDENTIFIER "${identifier}")
  set(BUNDLE_EXECUTABLE "${target}")
  set(BUNDLE_VERSION "${QUILLARIUM_BUNDLE_VERSION}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/Info.plist.in" "${contents_dir}/Info.plist" @ONLY)
  file(MAKE_DIRECTORY "${contents_dir}/Resources")
endfunction()
