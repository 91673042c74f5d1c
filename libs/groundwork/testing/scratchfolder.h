#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

// A fresh folder below the system's temporary folder, removed with its
// contents when the object goes.
class ScratchFolder {
public:
    ScratchFolder() : ScratchFolder(std::filesystem::temp_directory_path()) { }
    // Below `parent` instead (another file system, say).
    explicit ScratchFolder(std::filesystem::path const& parent)
    {
        std::string pattern = (parent / "casino-test-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code error;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, error);
    }
    ScratchFolder(ScratchFolder const&) = delete;
    ScratchFolder& operator=(ScratchFolder const&) = delete;

    std::string const& Path() const { return m_path; }
    std::string operator/(std::string const& name) const { return m_path + '/' + name; }

    // Copies `source` to `name` inside the folder, keeping it executable.
    bool CopyIn(std::string const& source, std::string const& name) const
    {
        std::error_code error;
        std::filesystem::copy_file(source, *this / name, std::filesystem::copy_options::overwrite_existing, error);
        return !error;
    }

    static std::string Read(std::string const& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};
