/*
 * Checks when a message box may be shown, steering the answer through environment variables alone.
 * A scoped guard sets or removes one variable and restores it on destruction. Guards nest, so an
 * inner block overrides an outer value and hands it back at its closing brace.
 */
#include "platform/window/messagebox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets one environment variable for the scope and puts the old value back.
class EnvironmentValue {
public:
    EnvironmentValue(char const* name, char const* value)
        : m_name(name)
    {
        // Copied into a string at once, because the setenv below may invalidate the pointer getenv
        // returned.
        if (char const* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentValue()
    {
        // An empty optional means the variable was unset, which is different from being set to an
        // empty string.
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    EnvironmentValue(EnvironmentValue const&) = delete;
    EnvironmentValue& operator=(EnvironmentValue const&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

TEST(MessageBox, ANonInteractiveRunNeverShowsABoxEvenWithADisplay)
{
    // No SDL video is started here, so the environment decides.
    EnvironmentValue const driver("SDL_VIDEODRIVER", nullptr);
    EnvironmentValue const wayland("WAYLAND_DISPLAY", nullptr);
    EnvironmentValue const display("DISPLAY", ":99");
    {
        EnvironmentValue const quiet("PLATFORM_NONINTERACTIVE", nullptr);
        EXPECT_TRUE(platform::CanShowMessageBox());
    }
    {
        EnvironmentValue const quiet("PLATFORM_NONINTERACTIVE", "1");
        EXPECT_FALSE(platform::CanShowMessageBox());
        testing::internal::CaptureStderr();
        platform::ShowMessageBox("Error", "Nobody is watching", platform::MessageBoxIcon::Error);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Nobody is watching\n");
    }
    {
        // Overrides the outer guard's unset driver; DISPLAY is still :99, yet the answer must be
        // no.
        EnvironmentValue const dummy("SDL_VIDEODRIVER", "dummy");
        EnvironmentValue const quiet("PLATFORM_NONINTERACTIVE", nullptr);
        EXPECT_FALSE(platform::CanShowMessageBox());
    }
}

} // namespace
