#pragma once

#include "guifixture.h"
#include "testpng.h"

#include "groundwork/fontsystem/truetypefontcache.h"
#include "platform/file/filesystem.h"

#include <fstream>
#include <optional>

// The GUI with a scratch folder as the current folder, where the tests
// write their resource files and pictures, and one window.
class GuiResources : public GuiFixture {
protected:
    void SetUp() override
    {
        if (!HaveConvert())
            GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/packages.d/images.txt)";
        ASSERT_TRUE(platform::GetCurrentFolder(m_previous));
        ASSERT_TRUE(platform::SetCurrentFolder(m_folder.Path()));
        GuiFixture::SetUp();
        m_window.Create("test.xrs", 1, 0, 0, 400, 300, 0);
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        manager().RemoveAll();
        m_holder.reset();
        GuiFixture::TearDown();
        TrueTypeFontCache::Clear();
        platform::SetCurrentFolder(m_previous);
    }
    void Put(std::string const& name, std::string const& bytes)
    {
        std::ofstream(m_folder.Path() + "/" + name, std::ios::binary) << bytes;
    }
    static std::string Solid(int w, int h, Rgba colour)
    {
        return Png(w, h, [colour](int, int) { return colour; });
    }

    ScratchFolder m_folder;
    std::string m_previous;
    // Destroyed before the fixture empties the message queue, which its
    // notices of visibility would otherwise outlive.
    std::optional<CWindow> m_holder { std::in_place };
    CWindow& m_window { *m_holder };
};
