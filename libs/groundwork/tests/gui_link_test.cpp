/*
 * Drives a link control with simulated mouse and key input and checks what reaches the program
 * started to open the address. The fixture puts a substitute opener at the front of PATH, and that
 * opener leaves its arguments in a file which Opened waits for, deletes and splits. A test sets an
 * address, clicks, then calls Opened; the deletion keeps one case's record from satisfying the
 * next. Refusals are checked through captured log lines, and the mail address check is tested
 * directly, without a window.
 */
#include "casino_fixture_paths.h"
#include "controlfixture.h"

#include "groundwork/gui/url.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/process/weburl.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace input = platform::windowinput;

namespace {

// Every argument must end in a zero byte: "a\0b\0" gives a and b, "\0" gives one empty argument,
// and an empty record gives none. Text after the last zero byte is dropped.
std::vector<std::string> SplitRecord(std::string const& record)
{
    std::vector<std::string> arguments;
    size_t start = 0;
    for (size_t end = record.find('\0'); end != std::string::npos; end = record.find('\0', start)) {
        arguments.push_back(record.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// A stand-in "xdg-open" first in PATH records its arguments.
class LinkControl : public ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        ASSERT_TRUE(m_bin.CopyIn(CASINO_FIXTURE_CHILD, "xdg-open"));
        char const* path = std::getenv("PATH");
        // A std::string must not be built from a null pointer, so an unset PATH is kept as empty
        // text.
        m_savedPath = path ? path : "";
        ::setenv("PATH", (m_bin.Path() + ":" + m_savedPath).c_str(), 1);
        m_link.Create(30, "link", "http://example.test/", 50, 50, 80, 20, XKEY_F5, 0);
        m_window.AddCntrl(&m_link, 0);
        Frames(1);
    }
    void TearDown() override
    {
        ::setenv("PATH", m_savedPath.c_str(), 1);
        // The link is a member of the fixture object, so it is still alive while the base class
        // tears down.
        ControlFixture::TearDown();
    }
    // What the opener received since the last call; empty when it was not
    // started within `waitMs`.
    std::vector<std::string> Opened(int waitMs = 5000)
    {
        std::string const file = m_bin / "xdg-open.argv";
        std::string record;
        // The opener is a separate process, so its file is polled every 10 ms. The bound is
        // inclusive: a wait of 0 still reads once. A test expecting nothing spends the whole wait.
        for (int waited = 0; waited <= waitMs && record.empty(); waited += 10) {
            record = ScratchFolder::Read(file);
            if (record.empty())
                ::usleep(10000);
        }
        std::remove(file.c_str());
        return SplitRecord(record);
    }
    void ClickLink()
    {
        Move(60, 60);
        Click(60, 60);
    }

    ScratchFolder m_bin;
    std::string m_savedPath;
    CURL m_link;
};

using Args = std::vector<std::string>;

} // namespace

TEST_F(LinkControl, OpensWebAndMailAddressesAsOneArgument)
{
    struct Case {
        char const* url;
        bool gizmo;
        char const* opened;
    };
    Case const cases[] = {
        { "http://example.test/a?b=1&c=$(id)", false, "http://example.test/a?b=1&c=$(id)" },
        { "https://example.test/", false, "https://example.test/" },
        { "support@example.test", false, "mailto:support@example.test" },
        { "support@example.test", true, "mailto:support@example.test" }, // whatever the browser-window flag says
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.url);
        m_link.SetURL(c.url);
        m_link.SetGizmo(c.gizmo);
        ClickLink();
        // Comparing the whole vector also catches an address split in two or an extra argument.
        // The first address holds & and $(id), which a shell would have interpreted.
        EXPECT_EQ(Opened(), Args { c.opened });
    }
    m_link.SetGizmo(false);
    m_link.SetURL("https://example.test/key");
    // With the pointer over it the released link stays highlighted and opens nothing.
    Move(300, 250);
    Key(input::VK_F5);
    EXPECT_EQ(Opened(), Args { "https://example.test/key" }) << "the hotkey's release opens it";
}

TEST_F(LinkControl, RefusesOtherTargetsAndReleasesOutside)
{
    for (char const* url : { "file:///etc/passwd", "javascript:alert(1)", "/bin/sh", "page.html", "a@b.test -x",
             "x@y@z", "mailto:x@y.test" }) {
        SCOPED_TRACE(url);
        // A new sink for each address keeps an earlier refusal from satisfying this check.
        ox::log::CaptureSink sink;
        m_link.SetURL(url);
        ClickLink();
        EXPECT_TRUE(sink.Contains("Refused to open"));
    }
    m_link.SetURL("https://example.test/");
    Move(60, 60);
    Button(true, 60, 60);
    Button(false, 300, 250);
    // Opened was not called in the loop above, so a record left by one of the refused addresses
    // would show up here too.
    EXPECT_EQ(Opened(300), Args {}) << "pressed on it, released outside";

    ox::log::CaptureSink sink;
    CURL missing;
    EXPECT_EQ(missing.Create(31, "x", nullptr, 0, 0, 10, 10, XKEY_NONE, 0), 0);
    EXPECT_TRUE(sink.Contains("gui.control.url: CURL::Create: Missing URL."));
}

TEST(MailAddress, PlainAddressesOnly)
{
    struct Case {
        char const* text;
        bool mail;
    };
    // A query after ? is accepted, but a space is refused on either side of it, as are an empty
    // side of the @, a second @ and a leading scheme.
    Case const cases[] = {
        { "a@b.test", true },
        { "first.last+tag@sub.example.test", true },
        { "a@b.test?subject=Hello", true },
        { "@b.test", false },
        { "a@", false },
        { "a@b@c", false },
        { "a b@c.test", false },
        { "a@b.test?subject=a b", false },
        { "a@-b.test", false },
        { "a@b.test/x", false },
        { "mailto:a@b.test", false },
        { "http://a@b.test/", false },
    };
    for (Case const& c : cases)
        EXPECT_EQ(IsMailAddress(c.text), c.mail) << c.text;
}
