#pragma once

#include <string>

// Writes one crash report "core.dmp" for the first crash of the process (a
// fatal signal or an unhandled C++ exception) and then lets the crash take its
// course. The program creates one first thing at start and destroys it last.
class TopLevelExceptionFilter {
public:
    // Installs the handlers unless they are installed already.
    TopLevelExceptionFilter();
    // Puts back the handlers that were there before.
    ~TopLevelExceptionFilter();
    TopLevelExceptionFilter(TopLevelExceptionFilter const&) = delete;
    TopLevelExceptionFilter& operator=(TopLevelExceptionFilter const&) = delete;

    // The folder of the report: the program's folder when this user can write
    // there, else the per-user data folder. Set before construction to choose
    // another.
    static void SetDumpFolder(char const* folder);
    [[nodiscard]] static std::string GetDumpFolder();
    // True once a report was attempted in this process.
    [[nodiscard]] static bool HasDumped();
};
