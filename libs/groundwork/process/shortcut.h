#pragma once

// Launchers of the system's programs, kept as freedesktop ".desktop" files.
// A link named "X.lnk" is the file "X.desktop"; a link without either ending
// gets ".desktop".

enum eShortCutFlags {
    // Only look: is there a launcher, and does it start the program?
    eShortCutCheck = 0,
    // Rewrite an existing launcher whose target is not the program.
    eShortCutUpdate = 1,
    // As eShortCutUpdate, and create the launcher when it is missing.
    eShortCutCreateOrUpdate = 2,
};

enum eShortReturnFlags {
    eShortReturnFailed = 0,
    eShortReturnDone = 1,
    // eShortCutCheck only: the launcher exists and starts the program.
    eShortReturnFound = 2,
};

// The launcher's target is folder + "/" + program, started in folder.
// "Starts the program" means its target contains `program`.
eShortReturnFlags xCreteOrUpdate_ShortCut(
    char const* link, char const* folder, char const* program, eShortCutFlags mode);

// The applications folder (the start menu) of the current user or of all
// users, written to path (at least 260 characters); 1 on success, 0 when it
// cannot be had or is longer than 259 characters.
int xGetStartMenuForUser(char* path);
int xGetStartMenuForAllUsers(char* path);
