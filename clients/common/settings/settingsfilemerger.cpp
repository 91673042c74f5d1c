/*
 * Brings a user's settings text up to date with the defaults by plain text search, without parsing
 * the resource format. Both files are read whole and unscrambled if needed; then the defaults are
 * walked chunk by chunk, and each chunk is either appended whole or handed on for a merge keyword
 * by keyword. The user's file is written only after the merge is complete, so a failure before
 * that leaves it as it was.
 */
#include "common/settings/settingsfilemerger.h"

#include "common/settings/userfile.h"
#include "groundwork/file/file.h"
#include "groundwork/file/scramble.h"

#include <cstdint>
#include <new>

namespace common {

namespace {

    // 16 MiB, or 16777216 bytes; a file of exactly this size is still read. The limit is checked
    // before the buffer is sized.
    constexpr size_t kMaxSettingsFile = size_t { 16 } << 20;

    bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    // The whole file, unscrambled; `scrambled` tells whether it was.
    bool ReadWhole(std::string const& name, std::string& text, bool& scrambled)
    {
        CFile file;
        uint32_t size = 0;
        if (!file.Open(name.c_str(), XFILE_READ) || !file.GetSize(&size) || size > kMaxSettingsFile)
            return false;
        text.resize(size);
        if (size > 0 && !file.Read(text.data(), size))
            return false;
        scrambled = xIsCrypt(text.data(), size) != 0;
        // Decryption runs over the full size, marker included; the marker is cut off afterwards so
        // that the merge sees only settings text.
        if (scrambled) {
            xDecrypt(text.data(), size);
            text.resize(size - XCRYPT_MARKER_LENGTH);
        }
        return true;
    }

    // `from` is the line feed after the chunk name in the defaults, `chunkEnd` the position behind
    // the chunk's brace, `u` the place of the name in the user's text. If the user's chunk holds
    // "Mute 1" and the defaults have the lines "Mute 0" and "Volume 5", Mute is found and left
    // alone, while " Volume 5" goes in right before the user's closing brace.
    void MergeKeywords(std::string& user, std::string const& defaults, size_t from, size_t chunkEnd, size_t u)
    {
        size_t const lineFeed = user.find('\n', u);
        if (lineFeed == std::string::npos)
            return;
        size_t const a = lineFeed + 1;
        size_t const brace = user.find('}', a);
        if (brace == std::string::npos || brace == 0)
            return;
        size_t const z = brace - 1;
        size_t i = from;
        while (i < chunkEnd) {
            while (i < chunkEnd && !IsLetter(defaults[i]))
                ++i;
            size_t end = i;
            while (end < chunkEnd && IsLetter(defaults[end]))
                ++end;
            if (i >= chunkEnd || end >= chunkEnd)
                return;
            size_t const m = defaults.find('\n', i + 1);
            if (m == std::string::npos)
                return;
            size_t const found = user.find(defaults.data() + i, a, end - i);
            // z keeps its place during the loop. Inserted lines lie behind it, so later keywords
            // are still compared only with what the user's chunk held at the start.
            if (found == std::string::npos || found > z) {
                std::string line(" ");
                line.append(defaults, i, m - i);
                user.insert(z + 1, line);
            }
            i = m + 1;
        }
    }

} // namespace

std::string MergeSettingsText(std::string user, std::string const& defaults)
{
    size_t p = 0;
    // A rest of ten characters or fewer is not searched for another chunk.
    while (p + 10 < defaults.size()) {
        size_t const o = defaults.find('{', p);
        if (o == std::string::npos)
            break;
        size_t const close = defaults.find('}', o);
        if (close == std::string::npos)
            break;
        size_t const c = close + 1;
        p = c;
        size_t const e = defaults.find('=', o + 1);
        if (e == std::string::npos)
            continue;
        size_t const s = defaults.find_first_not_of(' ', e + 1);
        size_t const n = s == std::string::npos ? s : defaults.find('\n', s);
        if (n == std::string::npos)
            continue;
        // Without the carriage return of a CR LF line, when there is one.
        size_t nameEnd = n;
        if (nameEnd > s && defaults[nameEnd - 1] == '\r')
            --nameEnd;
        // The name is the rest of the line behind the first "=" and its blanks. With the carriage
        // return left in, a default chunk from a CR LF file would not be found in a user's text
        // with bare line feeds, and would be appended again.
        std::string const name = defaults.substr(s, nameEnd - s);
        size_t const u = user.find(name);
        if (u == std::string::npos)
            user.append(defaults, o, c - o);
        else
            MergeKeywords(user, defaults, n, c, u);
    }
    return user;
}

bool SettingsFileMerger(std::string const& fileName, std::string const& defaultFileName)
{
    std::string defaults;
    std::string user;
    bool defaultScrambled = false;
    bool userScrambled = false;
    // Both texts and the result are in memory together. Running out of memory is reported like an
    // unreadable file; Settings::Load logs it and carries on with the user's file.
    try {
        if (!ReadWhole(defaultFileName, defaults, defaultScrambled) || !ReadWhole(fileName, user, userScrambled))
            return false;
        std::string merged = MergeSettingsText(std::move(user), defaults);
        if (userScrambled)
            merged.append(14, ' ');
        return WriteUserFile(fileName, std::move(merged), false);
    } catch (std::bad_alloc const&) {
        return false;
    }
}

} // namespace common
