#pragma once

#include <cstdint>

class CServerListCheck;

// Installs a module delivered as one archive (CArchive) the way the update
// run installs its files: the package's SHA-256 must match the signed list
// under `packageName` before anything is read from it; its entries are
// extracted below the staging folder (no entry may leave it), each must
// match the list's digest for its name, and all of them go in place in one
// crash-safe transaction under the installation's update lock. A failure
// leaves every installed file as it was. 1 on success, else 0 with a line
// on "clientupdate.modulepackage". `progress`, when given, is the archive
// reader's progress callback for the extraction (see CArchive::SetCallback).
int32_t InstallModulePackage(char const* packagePath, char const* packageName, CServerListCheck const& check,
    void (*progress)(uint32_t done, uint32_t total, bool first) = nullptr);
