#pragma once

#include <functional>

// The program's branch in the store.
inline constexpr const char* ProgramKey = "HKLM\\Software\\Tavlin\\1.5\\";

// The Autostart setting as the program holds it (false until loaded).
bool& AutostartFlag();

// Reads the Autostart setting and every stored note (created, not shown), then the address book.
void LoadNotes();
// Rewrites the whole branch from Notes in one transaction: the store then holds either the old
// or the new set of notes, never a part of it. Returns false when the store refused the write
// (the user has been told once).
bool SaveNotes();

// The program is ending: after its last save the notes leave memory, and a handler still waiting
// further down the stack must not save that empty state over them. Saves after this write
// nothing. AllowSaving() undoes it (a new run in tests).
void StopSaving();
void AllowSaving();

// Makes the next save rewrite the whole branch instead of only what changed since the last one.
void ForgetSavedBranch();

// The address book keeps its entries in the same branch; it plugs its own load and save in here
// once it exists, so the store writes nothing for it before.
void SetAddressBookStorage(std::function<void()> load, std::function<void()> save);
