#pragma once
#include <QString>

#include <atomic>
#include <functional>

// Runs `work` on a thread of its own before the window shows, while a loop
// of its own runs the start's box: shown saying `words` once the work has
// run half a second, with Quit. Quit, Escape or a quit signal (SIGTERM,
// SIGHUP) sets the work's `stop` and *quit; the work ends where nothing is
// half done, and this returns once it ended.
void workBehindBox(const std::function<void(const std::atomic<bool>& stop)>& work, const QString& words, bool* quit);
