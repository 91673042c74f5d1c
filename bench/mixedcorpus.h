#pragma once
// The one corpus of every codec bench: headers from /usr/include, text from
// /usr/share and ELF files from /usr/lib, each part filled from its files in
// sorted path order, so that two runs (and two builds) see the same bytes
// and every codec meets source text, prose and machine code.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

enum class CorpusKind { Any, Text, Elf };

inline bool Accepts(CorpusKind kind, std::vector<uint8_t> const& bytes)
{
    if (bytes.empty())
        return false;
    if (kind == CorpusKind::Elf)
        return bytes.size() >= 4
            && std::memcmp(bytes.data(),
                   "\x7f"
                   "ELF",
                   4)
            == 0;
    if (kind == CorpusKind::Text) {
        // Plain text only: no NUL and no bytes that only binary or packed files hold.
        size_t const probe = std::min<size_t>(bytes.size(), 4096);
        for (size_t i = 0; i < probe; ++i) {
            uint8_t const byte = bytes[i];
            if (byte == 0 || (byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t' && byte != '\f'))
                return false;
        }
    }
    return true;
}

// Appends files of `root` (no symbolic links, none over 1 MiB) in sorted path
// order until `budget` bytes are taken; the last file is cut to fit.
inline void AppendFiles(std::vector<uint8_t>& data, char const* root, CorpusKind kind, size_t budget)
{
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    auto options = std::filesystem::directory_options::skip_permission_denied;
    for (std::filesystem::recursive_directory_iterator walk(root, options, error), end; walk != end;
         walk.increment(error)) {
        if (error)
            break;
        auto const status = walk->symlink_status(error);
        if (!error && std::filesystem::is_regular_file(status))
            paths.push_back(walk->path());
    }
    std::sort(paths.begin(), paths.end());
    size_t taken = 0;
    for (auto const& path : paths) {
        if (taken >= budget)
            break;
        if (std::filesystem::file_size(path, error) > (1u << 20) || error)
            continue;
        std::ifstream file(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!Accepts(kind, bytes))
            continue;
        size_t const take = std::min(bytes.size(), budget - taken);
        data.insert(data.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        taken += take;
    }
}

// About 8 MiB of headers, 6 MiB of text and 6 MiB of ELF files.
inline std::vector<uint8_t> const& MixedCorpus()
{
    static std::vector<uint8_t> const corpus = [] {
        std::vector<uint8_t> data;
        AppendFiles(data, "/usr/include", CorpusKind::Any, 8u << 20);
        AppendFiles(data, "/usr/share", CorpusKind::Text, 6u << 20);
        AppendFiles(data, "/usr/lib", CorpusKind::Elf, 6u << 20);
        return data;
    }();
    return corpus;
}

} // namespace bench
