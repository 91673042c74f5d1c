#pragma once

#include "platform/file/relocation.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

// A fresh folder per test that is also the current directory, with relocation
// pointed into its "relocated" subfolder; everything is put back afterwards.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "groundwork-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_saved = std::filesystem::current_path();
        std::filesystem::create_directory(m_root / "install");
        std::filesystem::current_path(m_root / "install");
        platform::SetRelocationRootForTesting((m_root / "relocated").c_str());
        platform::SetRelocationEnabledForTesting(true);
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_saved);
        platform::SetRelocationRootForTesting(nullptr);
        platform::SetRelocationEnabledForTesting(true);
        std::filesystem::remove_all(m_root);
    }

    // Absolute path below the temporary folder.
    std::string At(std::string const& relative) const { return (m_root / relative).string(); }
    // Where a relative name of the installation lands when relocated.
    std::string Relocated(std::string const& relative) const
    {
        return (m_root / "relocated").string() + (m_root / "install").string() + "/" + relative;
    }
    static void Put(std::string const& path, std::string const& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Get(std::string const& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path m_root;
    std::filesystem::path m_saved;
};
