/*
 * Writes log lines into one file per queue and starts a new file, named with the UTC date, each
 * day. logMessageF formats into a buffer of the calling thread, LogMessage takes the text as it
 * is, and both end in WriteMessage. That one takes the writer lock, loads the configuration if
 * needed, picks the queue's file and builds the line, and WriteLine writes and flushes it. A line
 * its queue can't take goes to the error log. The file helpers and the kept time stamp rely on the
 * lock being held.
 */
#include "common/log/queuedlogwriter.h"

#include "config/logconfig/passwordmask.h"
#include "groundwork/core/globals.h"
#include "groundwork/log/log.h"
#include "groundwork/text/xstring.h"
#include "platform/system/calendar.h"
#include "platform/system/walltime.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace ox2::config {

namespace {

    ox::log::Log const log("log");

    constexpr int64_t kSecondsPerDay = 86400;
    constexpr uint32_t kFormatBufferSize = 65536;

    // Tables on several threads share the configuration's files.
    std::mutex s_writerLock;

    // "%Y%m%d" or "%Y%m%d %H%M%S" of a UTC instant.
    std::string UtcText(int64_t seconds, bool withTime)
    {
        // Lines come many a second: the stamp of the last second is kept (under the writer's lock).
        static int64_t s_stampSeconds = -1;
        static std::string s_stamp;
        // Only full stamps are kept. A date-only call neither reads nor replaces them.
        if (withTime && seconds == s_stampSeconds)
            return s_stamp;
        platform::CalendarTime const time = platform::UniversalCalendar(seconds);
        char text[32];
        if (withTime) {
            std::snprintf(text, sizeof text, "%04d%02d%02d %02d%02d%02d", time.year, time.month, time.day, time.hour,
                time.minute, time.second);
            s_stampSeconds = seconds;
            s_stamp = text;
        } else
            std::snprintf(text, sizeof text, "%04d%02d%02d", time.year, time.month, time.day);
        return text;
    }

    // The result is strictly later than `seconds`: 100000 gives 172800, and 86400, itself a
    // midnight, gives 172800 too.
    int64_t NextUtcMidnight(int64_t seconds)
    {
        int64_t sinceMidnight = seconds % kSecondsPerDay;
        // The remainder of a negative time is negative in C++. For -1 it becomes 86399, and the
        // result is 0.
        if (sinceMidnight < 0)
            sinceMidnight += kSecondsPerDay;
        return seconds + kSecondsPerDay - sinceMidnight;
    }

    // Returns the record's open file, changing to a new one when the UTC day is over. A
    // nextRotation of 0 means that the file must be opened at the next use.
    CFile* OpenLogFile(LogQueue& record, std::string const& logDirectory, int64_t now)
    {
        if (record.nextRotation != 0 && now < record.nextRotation) {
            if (record.file.IsOpen())
                return &record.file;
            log.Error("GetLogFile: file '%s' isn't open, this shouldn't happen", record.currentFileName.c_str());
            return nullptr;
        }
        record.file.Close();
        // A file name starting with a slash stands alone. Others follow the directory with nothing
        // put between, so the directory has to end in a slash: "logs/" and "err" give "logs/err"
        // plus the eight digits of the date.
        std::string path
            = !record.fileName.empty() && record.fileName[0] == '/' ? record.fileName : logDirectory + record.fileName;
        path += UtcText(now, false);
        // Cleared so that the reason logged below doesn't stem from an earlier call.
        errno = 0;
        // Appending lets a process that restarts on the same day continue that day's file.
        if (!record.file.Open(path.c_str(), XFILE_APPEND)) {
            int const error = errno;
            log.Error("GetLogFile: could not open file %s: %s", path.c_str(), std::strerror(error));
            return nullptr;
        }
        record.currentFileName = record.file.GetFileName();
        // Set only after a successful open, so a failed one is tried again with the next line.
        record.nextRotation = NextUtcMidnight(now);
        return &record.file;
    }

    // Writes and flushes the whole line; a file that failed is closed, so that
    // the next line opens it afresh.
    bool WriteLine(
        LogQueue& record, std::string const& logDirectory, int64_t now, std::string const& line, int32_t queue)
    {
        CFile* const file = OpenLogFile(record, logDirectory, now);
        if (!file) {
            log.Error("LogMessage: queue %d: log file not open", queue);
            return false;
        }
        errno = 0;
        if (!file->Write(line.data(), static_cast<uint32_t>(line.size()))) {
            int const error = errno;
            log.Error("LogMessage: queue %d: could not write to file %s: %s", queue, record.currentFileName.c_str(),
                std::strerror(error));
        } else if (errno = 0; !file->Flush()) {
            int const error = errno;
            log.Error("LogMessage: queue %d: could not flush file %s: %s", queue, record.currentFileName.c_str(),
                std::strerror(error));
        } else {
            return true;
        }
        record.file.Close();
        // Without this, OpenLogFile would find a closed file before its rotation time and refuse
        // every line until midnight.
        record.nextRotation = 0;
        return false;
    }

    // What a thread keeps from line to line, so that most lines cost no
    // allocation: tables on two threads would overwrite each other's lines in
    // shared buffers.
    struct LineScratch {
        // Allocated by the thread's first logMessageF call with a format. LogMessage doesn't need
        // it.
        std::unique_ptr<char[]> formatted;
        std::string line;
    };

    // Every use of a thread-local of a shared library looks its address up
    // again, and the compiler repeats the look-up rather than keep the
    // address: kept out of line, it is looked up once per line.
    [[gnu::noinline]] LineScratch& ThreadScratch()
    {
        thread_local LineScratch scratch;
        return scratch;
    }

    // `line` is the calling thread's own buffer.
    bool WriteMessage(std::string& line, char const* module, char const* message, int32_t queue)
    {
        // Held to the end, as the configuration, the files and the kept stamp are all shared.
        std::lock_guard lock(s_writerLock);
        if (!glb)
            return log.Error("LogMessage: queue %d: No process globals, line dropped", queue);
        // The first line to arrive loads the configuration. Success is taken to mean that
        // glb->logConfiguration is now set.
        if (!glb->logConfiguration && !ReadConfig())
            return log.Error("LogMessage: queue %d: Unable to read configuration, line dropped", queue);
        auto& configuration = *static_cast<LogConfiguration*>(glb->logConfiguration);

        // The error log is the default, so a line for an unknown queue is kept rather than lost.
        LogQueue* record = &configuration.errorLog;
        auto const found = configuration.queues.find(queue);
        if (found != configuration.queues.end())
            record = found->second.get();
        else
            log.Error("LogMessage: queue %d: unknown queue, using error log instead", queue);

        // One reading of the clock serves both the stamp and the choice of file, so a line stamped
        // 23:59:59 lands in the file of that day.
        int64_t const now = platform::WallClockSeconds();
        line.assign(UtcText(now, true));
        line += ' ';
        line += module && *module ? module : "Unknown Module";
        line += ": ";
        if (!message || !*message)
            line += "Empty Message";
        else if (configuration.hidePasswords && MayHoldPassword(message))
            line += MaskPasswordInLogLine(message);
        else
            line += message;
        line += '\n';

        if (WriteLine(*record, configuration.logDirectory, now, line, queue))
            return true;
        // Skipped when the line was already meant for the error log, since that file has just
        // failed.
        if (record != &configuration.errorLog) {
            log.Error("LogMessage: queue %d: using error log instead", queue);
            if (WriteLine(configuration.errorLog, configuration.logDirectory, now, line, queue))
                return true;
        }
        return log.Error("LogMessage: queue %d: failed logging even in error log, line dropped", queue);
    }

} // namespace

CFile* GetLogFile(LogQueue& record, std::string const& logDirectory)
{
    // WriteMessage calls OpenLogFile directly instead of this function, because std::mutex can't
    // be locked twice by one thread. The returned file stays part of `record`, and a later
    // rotation reopens the same object.
    std::lock_guard lock(s_writerLock);
    return OpenLogFile(record, logDirectory, platform::WallClockSeconds());
}

// The message isn't treated as a format, so percent signs in it are written as they are.
bool LogMessage(char const* module, char const* message, int32_t queue)
{
    return WriteMessage(ThreadScratch().line, module, message, queue);
}

bool logMessageF(int32_t queue, char const* module, char const* format, ...)
{
    // A null format still leaves a line, with "Empty Message" as its text.
    if (!format)
        return LogMessage(module, "", queue);
    LineScratch& scratch = ThreadScratch();
    if (!scratch.formatted)
        scratch.formatted = std::make_unique<char[]>(kFormatBufferSize);
    char* const text = scratch.formatted.get();
    va_list arguments;
    va_start(arguments, format);
    int32_t const written = xVsnprintf(text, kFormatBufferSize, format, arguments);
    va_end(arguments);
    // A negative result is reported, but the text that fitted into the buffer is still written.
    if (written < 0)
        log.Error("logMessageF: queue %d: log message truncated", queue);
    // The line is built from `text`, so the two need separate buffers.
    return WriteMessage(scratch.line, module, text, queue);
}

} // namespace ox2::config
