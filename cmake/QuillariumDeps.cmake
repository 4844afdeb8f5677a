# Every dependency comes from Debian 12 packages (see README).
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets DBus Network Test)
find_package(SQLite3 REQUIRED)
# Full case folding for search (Qt folds one code point to one); Qt itself
# links the same library.
find_package(ICU REQUIRED COMPONENTS uc)
find_package(X11 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ONIG REQUIRED IMPORTED_TARGET oniguruma)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

# QScintilla ships no CMake config: find its headers and library by hand.
find_path(QSCINTILLA_INCLUDE_DIR Qsci/qsciscintillabase.h
  PATHS /usr/include/x86_64-linux-gnu/qt6 /usr/include/qt6 /usr/include/aarch64-linux-gnu/qt6
  REQUIRED)
find_library(QSCINTILLA_LIBRARY NAMES qscintilla2_qt6 REQUIRED)
add_library(QScintilla::QScintilla UNKNOWN IMPORTED)
set_target_properties(QScintilla::QScintilla PROPERTIES
  IMPORTED_LOCATION "${QSCINTILLA_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${QSCINTILLA_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "Qt6::Widgets")

find_program(PYTHON3 python3 REQUIRED)
