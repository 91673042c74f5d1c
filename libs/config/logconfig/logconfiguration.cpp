/*
 * Reads the log settings from the "log" file set and keeps them in the process globals, which own
 * the object. ReadFileSet builds and checks a new configuration, and ReadConfigLocked puts it in
 * place only once it is complete. The public functions take one shared lock around every access to
 * that pointer. LogMessage loads the settings itself when none are there yet.
 */
#include "config/logconfig/logconfiguration.h"

#include "config/entry/configerror.h"
#include "config/entry/ichunk.h"
#include "config/entry/text.h"
#include "config/source/configfileset.h"
#include "groundwork/core/globals.h"
#include "groundwork/log/log.h"

#include <mutex>
#include <new>

namespace ox2::config {

namespace {

ox::log::Log const log("log");

// Nodes on several threads may ask at once; one of them reads.
std::mutex s_configurationLock;

std::unique_ptr<LogConfiguration> ReadFileSet()
{
    auto configuration = std::make_unique<LogConfiguration>();
    std::unique_ptr<ConfigFileSet> set = ConfigFileSet::Create("log");

    IChunk* operations = set->GetOperations();
    operations->GetString(configuration->logDirectory, "logdir", 0);
    // An empty directory has to be refused before back() is called on it below.
    if (configuration->logDirectory.empty())
        ThrowConfigError("logdir is an empty string");
    configuration->hidePasswords = operations->GetBool("HidePasswordInLogs", 0);
    if (configuration->logDirectory.back() != '/')
        configuration->logDirectory += '/';

    IChunk* deployment = set->GetDeployment();
    deployment->GetString(configuration->errorLog.fileName, "errorlog", 0);
    if (configuration->errorLog.fileName.empty())
        ThrowConfigError("errorlog is an empty string");

    IChunk* queues = deployment->GetChunk("queues");
    while (queues->HasNextChunk()) {
        IChunk* queue = queues->GetNextChunk();
        std::string name;
        queue->GetName(name);
        int32_t id = 0;
        size_t end = 0;
        // ScanInt32 ignores trailing text, so the end is compared too: "12x" stops at 2 of 3
        // characters and is refused.
        if (!text::ScanInt32(name, id, &end) || end != name.size())
            ThrowConfigError("Invalid queue ID: " + name);
        auto logQueue = std::make_unique<LogQueue>();
        queue->GetString(logQueue->fileName, "file", 0);
        if (logQueue->fileName.empty())
            ThrowConfigError("file is an empty string for queue " + name);
        // Duplicates are found by number, not by spelling: "7" and "07" are the same queue.
        if (!configuration->queues.emplace(id, std::move(logQueue)).second)
            ThrowConfigError("Duplicate queue ID: " + name);
    }
    return configuration;
}

// The caller must hold s_configurationLock. The mutex is not recursive, which is why LogMessage
// calls this function and not ReadConfig.
bool ReadConfigLocked()
{
    if (!glb)
        return log.Error("ReadConfig: No process globals");
    std::unique_ptr<LogConfiguration> configuration;
    try {
        configuration = ReadFileSet();
    } catch (std::string const& error) {
        return log.Error("%s", error.c_str());
    } catch (std::bad_alloc const&) {
        return log.Error("ReadConfig: out of memory");
    }
    // Reached only after a successful read, so a failed reload leaves the previous settings in
    // force.
    delete static_cast<LogConfiguration*>(glb->logConfiguration);
    glb->logConfiguration = configuration.release();
    return true;
}

} // namespace

bool ReadConfig()
{
    std::lock_guard lock(s_configurationLock);
    return ReadConfigLocked();
}

// Logs no message of the caller's; it returns whether passwords are to be hidden in logs. When the
// settings cannot be read it answers true, so passwords stay hidden, and the next call tries to
// read again.
bool LogMessage()
{
    std::lock_guard lock(s_configurationLock);
    if ((!glb || !glb->logConfiguration) && !ReadConfigLocked()) {
        log.Error("LogMessage: Unable to read configuration, aborting");
        return true;
    }
    return static_cast<LogConfiguration const*>(glb->logConfiguration)->hidePasswords;
}

LogConfiguration const* GetLogConfiguration()
{
    std::lock_guard lock(s_configurationLock);
    // The lock covers only the fetching of the pointer. The object stays owned by the globals and
    // is deleted by the next successful ReadConfig or by FreeLogConfiguration, so callers must not
    // keep the pointer beyond that.
    return glb ? static_cast<LogConfiguration const*>(glb->logConfiguration) : nullptr;
}

void FreeLogConfiguration()
{
    std::lock_guard lock(s_configurationLock);
    if (!glb)
        return;
    delete static_cast<LogConfiguration*>(glb->logConfiguration);
    // Cleared so that a later LogMessage reads the settings afresh and a second call here deletes
    // nothing.
    glb->logConfiguration = nullptr;
}

} // namespace ox2::config
