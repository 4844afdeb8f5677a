#pragma once
#include <memory>
#include <string>

class NoteStoreContainer;

// <group container>/Library/Application Support/Quillarium.sqlite, whether
// its folders are there or not.
std::string noteStoreLocation();
// The same with the missing folders created; empty when they cannot be made.
std::string noteStorePath();

// Opens the store at noteStorePath(), ending the program with the fatal
// message when there is no container folder or the store cannot be loaded.
std::unique_ptr<NoteStoreContainer> makeNoteStoreContainer();

// The notes window's container: made on first use, kept for the whole run.
NoteStoreContainer& noteStoreContainer();
