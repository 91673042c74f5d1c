#pragma once

#include "groundwork/file/file.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace ox2::config {

// One numbered log queue. Reading the configuration sets only the file
// name; the other fields belong to the writer of the queue.
struct LogQueue {
    std::string fileName; // without its date
    std::string currentFileName; // the path of the file now open
    CFile file;
    int64_t nextRotation { 0 }; // seconds since 1970 (UTC) at which to reopen; 0 none yet
};

// Where the logs go and whether passwords are hidden in them; read once from
// the configuration name "log" and kept in the process globals.
struct LogConfiguration {
    std::string logDirectory; // always ends with "/"
    bool hidePasswords { true };
    LogQueue errorLog;
    std::map<int32_t, std::unique_ptr<LogQueue>> queues;
};

// Reads "./operations/log.operations" ("logdir", "HidePasswordInLogs") and
// "./deployment/log.deployment" ("errorlog" and a chunk "queues" of numbered
// chunks, each with a "file"), after "./serverglobals.cfg", and stores the
// configuration in the process globals in place of an earlier one. False,
// after one error line, when anything is missing or wrong; nothing is stored
// then.
bool ReadConfig();

// Whether passwords are to be hidden in logs, reading the configuration
// first when it is not there yet. Fails closed: true when the configuration
// cannot be read (the next call tries again).
bool LogMessage();

// The stored configuration, or null. Valid until the next successful
// ReadConfig or FreeLogConfiguration.
[[nodiscard]] LogConfiguration const* GetLogConfiguration();

// Deletes the stored configuration (at the end of the process).
void FreeLogConfiguration();

} // namespace ox2::config
