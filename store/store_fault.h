#pragma once
#include "store/store_error.h"

#include <string>

// The kind of an SQLite result code (extended or primary) with the errno
// SQLite saw behind it and its message. The one place that reads SQLite's
// codes. A table of the store's own missing from its schema is damage.
StoreFault sortStoreFault(int code, int systemErrno, const std::string& message = {});

// Why the note store at `path` cannot be written, in words for the user:
// the cause first ("The disk is full", "The note store is read-only"), then
// the one file or folder at fault. Empty when the files look writable and
// the disk has room (the failure then has another cause).
std::string storeWriteProblem(const std::string& path);

// What is wrong with what is at the store's path, in words with what to do:
// a folder, a pipe or another special file, a file this user cannot read
// or write. Empty when there is nothing or a file that can be opened.
std::string storePathProblem(const std::string& path);

// What a store another process holds is told as.
std::string storeBusyMessage(const std::string& path);

// Whether SQLite found the file damaged.
bool isDamage(const StoreError& error);
// What to tell when the notes of the store at `path` cannot be read at all
// because the file is damaged: the path, the word, and what to do.
std::string damagedStoreMessage(const std::string& path, const StoreError& error);

// The cause of a failed save in words: storeWriteProblem when it finds one,
// else SQLite's own message about the store.
std::string describeStoreFault(const StoreError& error, const std::string& path);

// Why a step on the store's file failed, for the user: SQLite's own
// message of a full or read-only disk ("database or disk is full (PRAGMA
// journal_mode=WAL)") in the words a failed save gets; words of our own
// (a file error's, the keeper's) as they are.
std::string describeStepFault(const StoreError& error, const std::string& path);

// Why `folder` could not be made (errno `error`), told like a folder that
// cannot be written: the nearest existing folder above it that blocks, and
// the cause.
std::string folderMakeProblem(const std::string& folder, int error);

// SQLite makes the store's log files with the store file's mode; a store
// that was read-only leaves them read-only after the store is made writable
// again. Gives them the store file's mode back when the store is writable
// and the files are this user's. True when anything changed.
bool matchLogFileModes(const std::string& path);
