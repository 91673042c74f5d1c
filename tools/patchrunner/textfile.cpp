#include "tools/patchrunner/textfile.h"

#include <array>
#include <cstdio>
#include <memory>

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
    text.resize(text.size() - length);
    for (char& c : text)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ kScrambleByte);
    return true;
}

bool ReadTextFile(std::string const& path, std::string& text, bool mayBeScrambled)
{
    text.clear();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return false;
    auto const size = std::ftell(file.get());
    if (size < 0 || static_cast<size_t>(size) > kMaxTextFile || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return false;
    text.resize(static_cast<size_t>(size));
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    if (mayBeScrambled)
        UnscrambleText(text);
    return true;
}

} // namespace patchrunner
