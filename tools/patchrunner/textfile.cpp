/*
 * Reads a whole file from an open folder into memory and, on request, turns its scrambled form
 * back into plain text. Scrambling is an XOR with one byte, and a marker at the end tells such a
 * file from a plain one. The whole marker is compared before any byte is changed, so plain text
 * comes through untouched.
 */
#include "tools/patchrunner/textfile.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace patchrunner {

namespace {

    // The updater carries its own copy of the foundation's scrambled-file
    // format, its marker kept in scrambled form like the files themselves.
    constexpr unsigned char kScrambleByte = 0xA5;
    constexpr std::array<unsigned char, 13> kScrambledMarker = [] {
        constexpr char plain[] = "XICRYPTEDFILE";
        std::array<unsigned char, 13> marker {};
        for (size_t i = 0; i < marker.size(); ++i)
            marker[i] = static_cast<unsigned char>(static_cast<unsigned char>(plain[i]) ^ kScrambleByte);
        return marker;
    }();

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

} // namespace

bool UnscrambleText(std::string& text)
{
    size_t const length = kScrambledMarker.size();
    if (text.size() < length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[text.size() - length + i]) != kScrambledMarker[i])
            return false;
    // The marker is cut off first, so that the loop decodes the content alone: of 20 bytes, 7
    // remain.
    text.resize(text.size() - length);
    for (char& c : text)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ kScrambleByte);
    return true;
}

bool ReadTextFile(FolderHandle const& folder, std::string const& name, std::string& text, bool mayBeScrambled)
{
    text.clear();
    struct stat info { };
    int const fd = folder.OpenFile(name, O_RDONLY, info);
    if (fd < 0)
        return false;
    std::unique_ptr<std::FILE, FileCloser> file(fdopen(fd, "rb"));
    // A failed fdopen does not take over the descriptor, so it must be closed here.
    if (!file) {
        close(fd);
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > kMaxTextFile)
        return false;
    text.resize(static_cast<size_t>(info.st_size));
    // The file may have shrunk since its size was taken, so the text is cut to what fread
    // delivered.
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    if (mayBeScrambled)
        UnscrambleText(text);
    return true;
}

} // namespace patchrunner
