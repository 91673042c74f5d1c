#pragma once

// Folders, the working directory and free space. Paths accept '/' and '\' and
// are found without regard to case. Results are 1 (true) for success and 0
// (false) for failure.

#include <cstdint>
#include <string>

class CLList;

// A new 4097-character buffer holding the current directory; release with
// delete[].
char* xGetWorkingDirectory();
int32_t xSetWorkingDirectory(char const* path);
// 1 when `path` can be made the current directory (the current one is kept).
int32_t xDoDirectoryExists(char const* path);
// 1 when `path` names an existing folder.
int xFolderExists(char const* path);
// Removes one empty folder.
int xRemoveDirectory(char const* path);
// Creates every folder on the way to the folder of `path` (not the file
// itself), relative to the current directory unless `path` is absolute.
// Folders get the process umask. True also when they exist.
bool xCreateDirsForFile(std::string const& path);
// Removes `path` and every folder below it, deepest first; fails at the first
// folder that still holds files, after its empty subfolders went.
int xRemoveEmptyDirectory(char const* path);

// Remember the current directory, go back to it, or set another.
int32_t xSys_SaveCurrDir();
int32_t xSys_RestoreCurrDir();
int32_t xSys_SetCurrDir(char const* path);

// Bytes available to this user on the file system of `root`.
bool xGetFreeDiskSpace(char const* root, uint64_t& bytes);
// True when the file system of `path` has more than 50 MiB free.
bool xCheckFreeSpace(char const* path);

// Appends to `list` a new text per entry of `folder` that matches `pattern`
// ('*' and '?' without regard to case; "*.*" matches every name): plain files
// when `files` is set, folders when `folders` is set, never hidden entries or
// "." (".." is kept). The text is the name, or with `fullPath` the folder, a
// separator unless it ends in one, and the name. The texts are made with
// ::operator new; the list owns them (KillAllData()).
void xAddFolderContent(CLList* list, char const* folder, char const* pattern, int files, int folders, int fullPath);

// Appends "<root> (<type>)" for each drive letter from first to last that
// stands for a file system here. There is one: "C:\", the root folder, a
// "Fixed Disk". The texts are made as by xAddFolderContent.
void xAddDrives(CLList* list, char first, char last);
