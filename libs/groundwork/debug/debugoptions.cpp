/*
 * Reads "key=value" lines from a file and turns them into debug settings. Each pair goes first to
 * ApplyFoundationOption, which writes to the global glb, then to OfferToOverlay, and last to the
 * caller's callback; the first to accept it ends the search. The overlay parser and the
 * text-frames flag are shared by the whole process, so the parser has to be set before the file is
 * read to see any of its options.
 */
#include "groundwork/debug/debugoptions.h"

#include "groundwork/core/globals.h"
#include "groundwork/file/file.h"
#include "groundwork/text/xstring.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

DebugOptionsOverlayParser s_overlayParser = nullptr;
bool s_showTextFrames = false;

// Compares plain ASCII ranges, so the result depends neither on the locale nor on whether char is
// signed.
bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Strips only the ends: " [my key] " becomes "my key". A leading sign goes too, so "-5" arrives as
// "5". Text without a letter or digit comes back empty.
std::string TrimToLettersAndDigits(char const* begin, char const* end)
{
    while (begin < end && !IsLetterOrDigit(*begin))
        ++begin;
    while (end > begin && !IsLetterOrDigit(end[-1]))
        --end;
    return std::string(begin, end);
}

bool Is(std::string const& text, char const* word) { return xStricmp(text.c_str(), word) == 0; }

// Text to number as the standard conversion reads it, held to 32 bits the way
// a 32-bit conversion saturates.
int32_t ToInt32(std::string const& text)
{
    errno = 0;
    long long const value = std::strtoll(text.c_str(), nullptr, 10);
    // Values outside the range stop at its ends: "3000000000" becomes 2147483647. Text that does
    // not start with a number gives 0.
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// True means the key belongs to this group, even if its value changed nothing.
bool ApplyFoundationOption(std::string const& key, std::string const& value)
{
    // Without glb there is nowhere to store the values, but these keys are still claimed so that
    // they do not reach the overlay or the callback. A key added to the chain below belongs in
    // this list as well.
    if (!glb) {
        for (char const* own :
            { "validate", "debugscreen", "debugflag", "activeserver", "loglaggtime", "logforcecrash", "logdebughere" })
            if (Is(key, own))
                return true;
        return false;
    }
    if (Is(key, "validate")) {
        // Reversed compared with the other switches: "on" stores 0 and anything else stores 1.
        glb->validate = Is(value, "on") ? 0 : 1;
    } else if (Is(key, "debugscreen")) {
        glb->debugScreen = Is(value, "on") ? 1 : 0;
    } else if (Is(key, "debugflag")) {
        glb->debugFlag = Is(value, "on") ? 1 : 0;
    } else if (Is(key, "activeserver")) {
        // Only "false" has an effect; any other value leaves the setting as it is.
        if (Is(value, "false"))
            glb->activeServer = 0;
    } else if (Is(key, "loglaggtime")) {
        glb->logLagTime = ToInt32(value);
    } else if (Is(key, "logforcecrash")) {
        glb->logForceCrash = Is(value, "yes") ? 1 : 0;
    } else if (Is(key, "logdebughere")) {
        // Cut to leave room for the NUL, which memcpy does not add.
        size_t const length = std::min(value.size(), sizeof glb->logDebugHere - 1);
        std::memcpy(glb->logDebugHere, value.data(), length);
        glb->logDebugHere[length] = '\0';
    } else {
        return false;
    }
    return true;
}

bool OfferToOverlay(std::string const& key, std::string const& value)
{
    // Once a parser and a language tool are present, the parser's answer is final and the built-in
    // "showtextframes" below is not consulted.
    if (s_overlayParser && glb && glb->languageTool)
        return s_overlayParser(glb->languageTool, key.c_str(), value.c_str());
    if (!Is(key, "showtextframes"))
        return false;
    s_showTextFrames = Is(value, "yes");
    return true;
}

} // namespace

void SetDebugOptionsOverlayParser(DebugOptionsOverlayParser parser) { s_overlayParser = parser; }

bool xGetDebugOptionShowTextFrames() { return s_showTextFrames; }

void xGetDebugOptions(char const* fileName, void (*callback)(char* key, char* value))
{
    CFile file;
    if (!fileName || !file.Open(fileName, XFILE_READ))
        return;
    // A longer line arrives in pieces of 98 characters, each taken as a line.
    char line[100];
    while (file.ReadString(line, 99) > 0) {
        size_t const length = std::strlen(line);
        char const* equals = std::strchr(line, '=');
        // The key needs at least two characters before the first '=' and something must follow it,
        // so "a=1" and "ab=" are skipped. Later '=' signs belong to the value: "ab=c=d" gives
        // "c=d".
        if (length < 3 || !equals || equals - line < 2 || equals[1] == '\0')
            continue;
        std::string key = TrimToLettersAndDigits(line, equals);
        std::string value = TrimToLettersAndDigits(equals + 1, line + length);
        // Catches sides made up only of spaces or punctuation, which pass the length test above.
        if (key.empty() || value.empty())
            continue;
        if (ApplyFoundationOption(key, value) || OfferToOverlay(key, value))
            continue;
        // Both pointers lead into strings local to this pass of the loop: the callback may change
        // the characters in place but must copy what it wants to keep.
        if (callback)
            callback(key.data(), value.data());
    }
}
