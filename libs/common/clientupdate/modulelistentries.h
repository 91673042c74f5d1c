#pragma once

#include <cstdint>
#include <string>

// A file that can only be replaced through a restart of the program.
struct SRestartFile {
    std::string fileName;
    std::string unpackName;
    int32_t fullRestart { 0 };
};

// A download site. The time-outs are -1 when the list gives none.
struct SFtpSite {
    std::string site;
    std::string loginName;
    std::string password;
    std::string subDir;
    int32_t connectTimeout { -1 };
    int32_t dataTimeout { -1 };
};

enum EPatchFileType : int32_t {
    PATCH_FILE_TYPE_NONE = 0,
    PATCH_FILE_TYPE_BSDIFF40 = 1,
};

// A delta patch that turns an installed file (named with its CRC-32 and MD5)
// into the current one.
struct SPatchFile {
    int32_t type { PATCH_FILE_TYPE_NONE };
    std::string srcName;
    uint32_t srcCRC { 0 };
    std::string srcMD5; // 32 lower-case hexadecimal digits
    std::string patchName;
    uint32_t patchCRC { 0 };
    uint32_t patchSize { 0 };
};
