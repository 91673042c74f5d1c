#pragma once

#include "groundwork/container/blist.h"

#include <cstdint>

class GamestxtCFVModule;

// Brings the installed game modules in line with the server's module list.
//
// The server list `serverMapFile` is trusted only through its signature
// (CServerListCheck); `localMapFile` is the installation's own list ("a
// missing one is an empty list"). With `online` 1 the first pass books the
// invalid files of the chosen modules, fetches and verifies them through the
// host's callbacks and installs them in one crash-safe transaction; the
// second pass (or the single offline pass) stores every listed module's
// status and reports forced modules that still miss files. `onlyListed`
// checks forced modules only when `games` lists them; `installAll` makes
// every listed module count as chosen; `games` null builds the list from the
// server list and the stored statuses; `kpkPacking` picks ".kpk" over ".zpk"
// for default packed names.
//
// Each call holds the installation's update lock, so two processes never
// interleave, and first rolls back what a crashed call left. 1 on success;
// 0 with a line on "clientupdate.fversion".
int32_t FVersion_ValidateFiles(char const* serverMapFile, char const* localMapFile, int32_t online, int onlyListed,
    int installAll, BList<GamestxtCFVModule>* games, int kpkPacking);
