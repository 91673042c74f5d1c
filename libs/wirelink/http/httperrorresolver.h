#pragma once

#include "groundwork/core/tick.h"

#include <atomic>
#include <cstdint>

// Error codes of the HTTP side (texts from HTTPErrorResolver::ResolveError).
enum : int32_t {
    HTTP_OK = 0,
    HTTP_ERROR_STARTUP = -1,
    HTTP_ERROR_CONNECT = -2,
    HTTP_ERROR_BAD_PARAMETERS = -3,
    HTTP_ERROR_PARSE = -4,
    HTTP_ERROR_DISCONNECTED = -5,
    HTTP_ERROR_MAX_RECONNECTS = -6,
    HTTP_ERROR_FILE_READ = -7,
    HTTP_ERROR_FILE_WRITE = -8,
    HTTP_ERROR_OUT_OF_MEMORY = -9,
    HTTP_ERROR_CONNECT_TIMEOUT = -10,
    HTTP_ERROR_NETWORK_TIMEOUT = -11,
    HTTP_ERROR_UNAUTHORIZED = -12,
    HTTP_ERROR_UNKNOWN = -13,
};

// Texts of the HTTP error codes and the download log "./logs/download.log",
// which every download component writes its progress and errors to. The log
// is off until LogEnable.
class HTTPErrorResolver {
public:
    HTTPErrorResolver() = delete;

    // The code's text; "Unknown error" for a code outside the table.
    static char const* ResolveError(int32_t code);

    // Writes "[context] --- message    : file(line)" to the download log and,
    // for a negative code, to the "com.http" channel; returns `code` so that
    // a caller can return the result directly. A null message stands for the
    // code's text, a null context leaves the bracket part out.
    static int32_t DoHTTPError(int32_t code, char const* message, char const* context, char const* file, int line);

    // Formats at most 1023 characters and hands them to LogStringDo.
    static void LogString(char const* format, ...) __attribute__((format(printf, 1, 2)));
    // While logging is on, appends local date and time, the text and a line
    // feed to the download log (file and folder made when missing). A failed
    // write is silent.
    static void LogStringDo(char const* text);

    static void SetLoggingEnabled(bool enabled) { iLoggingEnabled.store(enabled, std::memory_order_relaxed); }
    static bool IsLoggingEnabled() { return iLoggingEnabled.load(std::memory_order_relaxed); }
    static void LogEnable() { SetLoggingEnabled(true); }
    static void LogDisable() { SetLoggingEnabled(false); }
    static void LogDelete();

    // Where the download log lives.
    static char const* LogFileName() { return "./logs/download.log"; }

    static std::atomic<bool> iLoggingEnabled;
    static Tick iStartTime;
};

// Reports `code` with the caller's source position.
#define HTTP_ERROR(code, message, context)                                                                             \
    HTTPErrorResolver::DoHTTPError((code), (message), (context), __FILE__, __LINE__)
