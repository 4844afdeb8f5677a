# Signals that ask a program to end, turned into events of its loop.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/quit_signals.cpp ${CMAKE_CURRENT_LIST_DIR}/quit_signals.h)
