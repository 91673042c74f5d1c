#include "wirelink/http/httperrorresolver.h"
#include "wirelink/http/site.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/testing/tempfolder.h"

#include <gtest/gtest.h>

using DownloadManager::SSite;

namespace {

TEST(Site, ParsesURLs)
{
    struct Case {
        char const* url;
        int32_t result;
        char const* address;
        char const* login;
        char const* password;
        uint32_t port;
        char const* urlPath;
    } const cases[] = {
        { "http://user:secret@mirror.test:8080", 0, "http://mirror.test", "user", "secret", 8080, "" },
        { "http://mirror.test", 0, "http://mirror.test", "", "", 0, "" },
        { "mirror.test:81", 0, "mirror.test", "", "", 81, "" },
        { "http://u:@h", 0, "http://h", "u", "", 0, "" },
        { "httplist://lists.test:8000/dir/servers.lst", 0, "httplist://lists.test", "", "", 8000, "/dir/servers.lst" },
        // Without a port the host runs on to the end, path included.
        { "http://mirror.test/sub", 0, "http://mirror.test/sub", "", "", 0, "/sub" },
        { "http://user@mirror.test", -3, "", "", "", 0, "" },
        { "http://", -3, "", "", "", 0, "" },
        { "http://u:p@", -3, "", "", "", 0, "" },
        { "http://:80", -3, "", "", "", 0, "" },
        { "http://h:port", -3, "", "", "", 0, "" },
        { "http://h:65536", -3, "", "", "", 0, "" },
        { "http://h:", -3, "", "", "", 0, "" },
        { "http://h:80x", -3, "", "", "", 0, "" },
    };
    ox::log::CaptureSink sink;
    for (auto const& c : cases) {
        SSite site;
        EXPECT_EQ(site.ParseURL(c.url), c.result) << c.url;
        EXPECT_EQ(site.address, c.address) << c.url;
        EXPECT_EQ(site.loginName, c.login) << c.url;
        EXPECT_EQ(site.password, c.password) << c.url;
        EXPECT_EQ(site.port, c.port) << c.url;
        EXPECT_EQ(site.urlPath, c.urlPath) << c.url;
    }
}

TEST(Site, ConstructorsAndReset)
{
    SSite const given("http://a:b@h:90", "x", "", "/files/", 1000, 2000);
    EXPECT_EQ(given.loginName, "x");
    EXPECT_EQ(given.password, "b");
    EXPECT_EQ(given.path, "/files/");
    EXPECT_EQ(given.port, 90u);
    EXPECT_EQ(given.connectTimeout, 1000);
    EXPECT_EQ(given.dataTimeout, 2000);
    SSite copy = given;
    copy.Reset();
    EXPECT_EQ(copy.address, "");
    EXPECT_EQ(copy.port, 0u);
    EXPECT_EQ(copy.connectTimeout, -1);
    EXPECT_EQ(copy.dataTimeout, -1);
}

class SitePrintTest : public TempFolder {
protected:
    void TearDown() override
    {
        HTTPErrorResolver::LogDisable();
        TempFolder::TearDown();
    }
};

TEST_F(SitePrintTest, PrintMasksThePassword)
{
    HTTPErrorResolver::LogEnable();
    SSite("http://user:topsecret@h:81", "/p", 5, 6).Print();
    std::string const text = Get(Relocated("logs/download.log"));
    EXPECT_NE(text.find("SSite: http://h:81 [/p] [user:****] [5:6]\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("topsecret"), std::string::npos);
}

} // namespace
