/*
 * Turns system error numbers into text made of a prefix, the description and the number. All
 * variants look the description up first and treat an unknown one apart: the char* variant answers
 * with a fixed text, the string variants with an empty one. The variants that read the last error
 * save it first and put it back after building their text.
 */
#include "groundwork/core/errortext.h"

#include "groundwork/core/globals.h"
#include "platform/system/errortext.h"

#include <cstdio>

namespace {

constexpr char kPrefix[] = "OSError:";

// A description the system has no text for comes back as "Unknown error N".
bool IsUnknown(std::string const& description)
{
    return description.empty() || description.rfind("Unknown error", 0) == 0;
}

} // namespace

char* Windows_GetLastErrorString()
{
    int const error = platform::LastErrorNumber();
    thread_local char none[1] {};
    thread_local char unknown[] = "Unknown error";
    std::string const description = platform::ErrorDescription(error);
    if (IsUnknown(description))
        return unknown;
    SThreadGlobals* thread = xThreadLocalData_Get();
    // The 8 prefix characters and the description must stay below 1024 together, so a description
    // of 1015 characters passes and one of 1016 does not.
    if (!thread || description.size() + sizeof kPrefix - 1 >= sizeof thread->textBuffer) {
        none[0] = '\0';
        return none;
    }
    std::snprintf(thread->textBuffer, sizeof thread->textBuffer, "%s%s:%d", kPrefix, description.c_str(), error);
    // The lookup and formatting may change the last error, so it is restored for a caller that
    // reads it afterwards.
    platform::SetLastErrorNumber(error);
    return thread->textBuffer;
}

std::string GetOSErrnoString(int error)
{
    std::string const description = platform::ErrorDescription(error);
    if (IsUnknown(description))
        return {};
    if (!xThreadLocalData_Get() || description.size() + sizeof kPrefix - 1 >= 1024)
        return description;
    return kPrefix + description + ":" + std::to_string(error);
}

std::string GetOSErrnoString()
{
    int const error = platform::LastErrorNumber();
    std::string text = GetOSErrnoString(error);
    platform::SetLastErrorNumber(error);
    return text;
}
