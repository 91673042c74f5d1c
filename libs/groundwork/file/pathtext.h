#pragma once

// Path texts. Every function accepts '/' and '\' as separators, inserts "/",
// and returns a new text to be released with String_Free (or null as said).

#include <cstdint>

// Everything before the last separator that stands after the first character;
// "" when there is none ("C:\a\b.txt" gives "C:\a").
char* String_FileNamePath(char const* path);
// The last component up to its first space ("C:\a\b.txt" gives "b.txt"); null
// when the path ends in a separator, is empty, or is one character.
char* String_FileName(char const* path);
// String_FileName, also cut at the first '.' ("C:\a\b.tar.gz" gives "b").
char* String_FileNameFirstName(char const* path);
// The text after the last '.' of the last component up to its first space
// ("b.tar.gz" gives "gz"); "" when the component has no '.'; null when the name
// ends in '.'.
char* String_FileNameExtension(char const* name);
// Folder and first name joined ("C:\a\b.txt" gives "C:\a/b"); null when there
// is no first name.
char* String_FullNameWithoutExtension(char const* path);
// folder + "/" + file; no "/" when the folder's last character other than a
// space is a separator or the folder is empty or all spaces.
char* String_MergeDirectoryAndFile(char const* folder, char const* file);
// The same join, but one leading separator or space of `sub` is dropped (for a
// non-empty folder) and "/" is added only when the folder's very last
// character is not a separator.
char* String_SubDir(char const* folder, char const* sub);
// Mode 0: the path without its last component, trailing separators and spaces
// skipped first ("C:\a\b\" and "C:\a\b" give "C:\a"). Mode 1: the path without
// everything from its second-last separator on ("C:\a\b\c.txt" gives "C:\a").
// When there is no such separator: the first character ("" when that is a
// separator). Null for an empty path.
char* String_ParentDir(char const* path, int32_t mode);
char* String_Alloc(uint32_t n);
void String_Free(char* text);
