#pragma once

// Whole files. Contents go through CFile, so relative paths are relocated as
// CFile does it. Results are 1 (true) for success and 0 (false) for failure.

#include <cstdint>
#include <string>

// 1 when the file can be opened for reading (a relocated copy counts).
int32_t xFileExists(char const* name);
// Removes the file that reading `name` would open (the relocated copy when
// there is one). 1 when it was there and is gone; 0 for a missing file when
// relocation is on, 1 when it is off.
int32_t xFileDelete(char const* name);
// Renames oldName to newName (note the order).
int32_t xFileRename(char const* newName, char const* oldName);
int32_t xFileSize(char const* name, uint32_t* size);
// Reads exactly `count` bytes from the start of the file.
int32_t xReadFile(char const* name, void* buffer, uint32_t count);
// Creates or empties the file and writes `count` bytes; folders are not made.
int32_t xWriteFile(char const* name, void const* buffer, uint32_t count);
// Copies source to destination, creating the destination's folders.
int32_t xCopyFile(char const* destination, char const* source);
// The two halves of the last-write time (100 ns ticks since 1601).
int32_t xFileGetLastWriteTime(char const* name, uint32_t& low, uint32_t& high);
// The path that CFile writes for `name`: the relocated copy for a relative
// name while relocation is on, else the name itself. The path's folders are
// made, so a writer that replaces the file by other means lands where
// readers look. False (logged) for an empty name or one that would leave the
// relocation folder.
bool xWritePath(char const* name, std::string& path);
// Makes the file readable and writable when it exists.
void xRemoveReadOnly(char const* name);
// True when a file can be created and written in `folder`.
bool xCheckWriting(char const* folder);
