#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The machine's host name (at most 199 characters); unchanged when the
// system has none.
void xGetMachineName(std::string& name);
// The first IPv4 address of the machine ("%d.%d.%d.%d", loopback excluded),
// empty when it has none. The text lives in one process-wide buffer that the
// next call overwrites.
char* xGetMachineIP();

// The local time as the first 19 characters of the standard text form, a
// point and the milliseconds: "Sun Dec 13 08:42:54.120".
std::string xGetLocalTime();
// Broken-down local or universal time of a time in seconds since 1970.
void xLocalTime(int64_t time, tm& out);
void xGmtTime(int64_t time, tm& out);
// A new 128-character buffer with the local date "%Y-%m-%d"; release it with
// delete[].
char* xGetDateString();
// The local time's fields as the standard library gives them (month from 0,
// year from 1900); 1 on success.
int32_t xGetDateInfo(int32_t& seconds, int32_t& minutes, int32_t& hours, int32_t& day, int32_t& month, int32_t& year,
    int32_t& weekday, int32_t& dayOfYear, int32_t& daylightSaving);

// `text` read as UTF-8 (invalid bytes become U+FFFD) as a new terminated
// wide text; empty when the text has more than 1023 characters or is null.
// Release it with delete[].
wchar_t* ConvertMbToWcString(char const* text);
