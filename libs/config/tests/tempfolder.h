/*
 * Gives a test its own uniquely named directory, makes it the current one and deletes it at the
 * end. The current directory belongs to the whole process, so objects must be nested and not used
 * from several threads at once.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace configtesting {

// A fresh folder that is the current directory while the object lives, as
// the configuration files are named relative to it.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp replaces the six X in place, so it needs a writable string, which afterwards
        // holds the real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "configtest-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        m_path = pattern;
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_path);
    }
    ~TempFolder()
    {
        // The old directory is restored before the folder is removed. The error code keeps
        // remove_all from throwing out of the destructor.
        std::filesystem::current_path(m_previous);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(TempFolder const&) = delete;
    TempFolder& operator=(TempFolder const&) = delete;

    // Creates missing parent folders and replaces an existing file. Binary mode keeps line ends
    // such as \r\n exactly as the test gives them.
    void Write(std::string const& name, std::string const& content) const
    {
        std::filesystem::path const file = m_path / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }

    std::filesystem::path const& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
};

} // namespace configtesting
