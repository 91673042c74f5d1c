#pragma once

#include "config/logconfig/logconfiguration.h"

#include <cstdint>
#include <string>

// The queued log writer: lines that really reach files. A queue is a number
// that the log configuration ("log") maps to a file; a line goes to its
// queue's file, or to the error log when the queue is unknown or its file
// cannot be written. Files carry the UTC date in their name
// ("<logdir><file>20091103") and roll over at midnight UTC. Each line reads
// "%Y%m%d %H%M%S <module>: <message>"; passwords in it are masked when the
// configuration asks for it. The writer's own troubles go to the channel
// "log", never into the queues. Safe to call from several threads.
namespace ox2::config {

// Writes one line. False when it reached no file (the line is dropped);
// a configuration that could not be read is read again on the next line.
bool LogMessage(char const* module, char const* message, int32_t queue);

// Formats the message printf-style (up to 65,535 characters; longer texts
// are cut, and the cut is reported) and writes it as LogMessage does.
bool logMessageF(int32_t queue, char const* module, char const* format, ...) __attribute__((format(printf, 3, 4)));

// The open file of `record`, reopened at the first call after each UTC
// midnight; null when it cannot be opened (the next call tries again). A
// file name that does not begin with "/" lies in `logDirectory`.
CFile* GetLogFile(LogQueue& record, std::string const& logDirectory);

} // namespace ox2::config
