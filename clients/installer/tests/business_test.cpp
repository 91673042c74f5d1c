/*
 * Tests the installer's business object against a scripted server, with the main loop imitated by
 * hand. The fixture provides configuration files in a temporary folder and records messages as
 * text, so a test can count what was sent. Tests drive the object by posting messages and calling
 * Pass, then check its step, its return value, the log or the loaded tables. Connection,
 * parameters, language and message queue are shared singletons, so what one test changes has to be
 * put back before the next.
 */
#include "installer/business/installerbusiness.h"

#include "clientstate.h"

#include "common/clientupdate/countrylist.h"
#include "common/config/configmainxrs.h"
#include "common/config/singlevaluexrs.h"
#include "common/connection/connection.h"
#include "common/connection/initparams.h"
#include "common/connection/proxyconfig.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "groundwork/text/characterconvert.h"
#include "timer/alarm/timer.h"
#include "wirelink/socket/socketticker.h"
#include "wirelink/testing/appservertestserver.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class Business : public TempFolder {
protected:
    void SetUp() override
    {
        // Client state is cleared before the test as well as after it, so leftovers from elsewhere
        // do not count.
        ResetClientState();
        TempFolder::SetUp();
        m_hookup.Sniff(&Business::Record);
        Put("xrs/config_common_main.xrs", "{ = Config\n KEYCODE_VALIDATION = 0\n}\n");
        // Pairs code 128 with 65; the language test relies on this pair to recognise the default
        // table.
        Put("xrs/config_char_convert.xrs", "{ = Convert\n A = 128, 65\n}\n");
    }
    void TearDown() override
    {
        common::Connection::Instance().Exit();
        CharacterConvert::Instance().Reset();
        LanguageHandler::Instance().SetCurrentLanguage("");
        // Messages still queued are delivered now, while the fixture can receive them, and not
        // during the next test.
        msgcoord::Coordinator::Instance().ProcessQueue();
        ResetClientState();
        TempFolder::TearDown();
    }
    // One pass of the main loop as the program runs it.
    bool Pass(installer::InstallerBusiness& business)
    {
        timer::Timer::Instance().Tick(::Tick(true));
        // The result is taken before the queue is processed, so a message queued in this pass can
        // affect the business's Tick at the earliest in the next one.
        bool const result = business.Tick();
        msgcoord::Coordinator::Instance().ProcessQueue();
        SocketTicker(2);
        return result;
    }
    // Delivers the message at once, without a business Tick in between, so its direct effect can
    // be checked right after the call.
    static void Post(char const* name)
    {
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name));
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    // A cluster that lets the player in; the country request gets no answer,
    // or its connection is dropped.
    static ScriptedAppServer::Script Cluster(bool dropCountries)
    {
        // The flag is captured by value because the script is called long after this function has
        // returned.
        return [dropCountries](ScriptedAppServer::Request const& request) {
            if (request.service == "DEDEVOUser.GetCountries" && dropCountries)
                return ScriptedAppServer::Reply { {}, true };
            if (request.service != "DEDEVOUser.AllowLogin")
                return ScriptedAppServer::Reply {};
            return ScriptedAppServer::Reply { { ScriptedAppServer::Answer {
                "<DEDEVOUser.AllowLogin><Result>1</Result><ServerType>1</ServerType></DEDEVOUser.AllowLogin>" } } };
        };
    }
    // The server settings a server map would give, all through `proxy`.
    static common::InitParams& ConnectThrough(ScriptedAppServer& proxy)
    {
        // This is the shared instance, not a copy. It is returned so that a test can clear the
        // proxy again when its server goes away.
        common::InitParams& parameters = common::InitParams::Instance();
        parameters.mainServerHosts = "127.0.0.1";
        parameters.mainServerPort = 4000;
        parameters.appServerHosts = "127.0.0.1";
        parameters.appServerPort = 4001;
        parameters.proxyConfig = common::ProxyConfig();
        parameters.proxyConfig.SetMainServerProxy(true, false, "127.0.0.1", proxy.Port(), false);
        return parameters;
    }
    // Compares the whole text, so a message that carries more than the bare name is not counted.
    size_t Count(std::string const& text) const { return std::count(m_messages.begin(), m_messages.end(), text); }
    void Record(msgcoord::Message const& message) { m_messages.push_back(message.ToString()); }

    HostGlobals m_globals;
    std::vector<std::string> m_messages;
    // Declared last and so destroyed first: the hookup is gone before the list that Record writes
    // to.
    msgcoord::SubscriptionHookup<Business> m_hookup { this };
};

} // namespace

TEST_F(Business, TwoTicksAskForTheServerMapOnce)
{
    installer::InstallerBusiness business;
    ASSERT_TRUE(business.Init());
    EXPECT_TRUE(Pass(business));
    EXPECT_TRUE(Pass(business));
    // A further pass, in which a repeated request would raise the count to 2.
    EXPECT_TRUE(Pass(business));
    EXPECT_EQ(Count("FilemapClient.Request"), 1u);
}

TEST_F(Business, ShutdownWhileTheCountriesAreAwaitedEndsTheLoopAtTheNextTick)
{
    // The cluster lets the player in and never answers the country request.
    ScriptedAppServer proxy(Cluster(false), nullptr, 0, true);
    common::InitParams& parameters = ConnectThrough(proxy);

    installer::InstallerBusiness business;
    ASSERT_TRUE(business.Init());
    // The number CurrentStep reports while the country list is awaited.
    int const waitCountries = 3;
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("FilemapClient.Success"));
    ::Tick const start(true);
    // The time limit turns a connection that never gets this far into a failed check below instead
    // of an endless loop.
    while (business.CurrentStep() != waitCountries && !start.Timeout(10000))
        ASSERT_TRUE(Pass(business));
    ASSERT_EQ(business.CurrentStep(), waitCountries);
    EXPECT_EQ(Count("Connection.ConnectedToAppServer"), 1u);
    // Shows that waiting alone does not end the loop, so the false below comes from the shutdown
    // message. The second false shows that the end is lasting.
    EXPECT_TRUE(Pass(business));
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Installer.Shutdown"));
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_FALSE(Pass(business));
    EXPECT_FALSE(Pass(business));
    // The parameters outlive this test but the proxy does not, so its port must not stay behind.
    parameters.proxyConfig = common::ProxyConfig();
}

TEST_F(Business, ALanguageChangeReloadsTheCharacterTableOfTheNewLanguage)
{
    // The German table pairs 128 with 66 instead of 65, so the two tables can be told apart by one
    // lookup each.
    Put(At("install/language/_de/xrs/config_char_convert.xrs"), "{ = Convert\n A = 128, 66\n}\n");
    installer::InstallerBusiness business;
    ASSERT_TRUE(business.Init());
    EXPECT_EQ(CharacterConvert::Instance().Convert2Special(65), 128);
    // Both the stored language and the handler's are switched before the message, so that the
    // reload it triggers finds the new language.
    ASSERT_TRUE(common::LanguageIsoXrs::Instance().SetLanguageIso("de", false));
    LanguageHandler::Instance().SetCurrentLanguage("de");
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Language.Changed"));
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(CharacterConvert::Instance().Convert2Special(66), 128);
    // 65 now comes back unchanged: the old table was replaced, not added to.
    EXPECT_EQ(CharacterConvert::Instance().Convert2Special(65), 65);
}

TEST_F(Business, AFailedServerMapOrConnectionStartLeavesItIdleAndTicking)
{
    // Neither a proxy nor a server: the connection cannot even start.
    common::InitParams& parameters = common::InitParams::Instance();
    parameters.mainServerHosts.clear();
    parameters.appServerHosts.clear();
    parameters.proxyConfig = common::ProxyConfig();
    int const idle = 0;
    struct Case {
        char const* message;
        char const* line;
    };
    Case const cases[] = {
        { "FilemapClient.Failed", "OnRequestFailed: Querying of filemap failed." },
        { "FilemapClient.Success", "OnRequestSuccess: Failed init Connection." },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.message);
        // Both cases run in one test body, so the state and the recorded messages are cleared by
        // hand; otherwise the first case's request would make the count 2 in the second.
        ResetClientState();
        m_messages.clear();
        installer::InstallerBusiness business;
        ASSERT_TRUE(business.Init());
        ASSERT_TRUE(Pass(business));
        ASSERT_TRUE(Pass(business));
        // Made after the two passes, so the expected line must come from the posted message.
        ox::log::CaptureSink sink;
        Post(c.message);
        EXPECT_TRUE(sink.Contains(c.line));
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(Pass(business)) << "the installer goes on";
        EXPECT_EQ(business.CurrentStep(), idle);
        EXPECT_EQ(Count("FilemapClient.Request"), 1u) << "nothing asks again";
        EXPECT_EQ(Count("Connection.ConnectedToAppServer"), 0u);
        // Ends the connection here because TearDown runs only after both cases.
        common::Connection::Instance().Exit();
    }
}

TEST_F(Business, AFailedCountryRequestEndsTheWaitAndKeepsTheCachedList)
{
    // The cluster lets the player in and drops the country request.
    ScriptedAppServer proxy(Cluster(true), nullptr, 0, true);
    common::InitParams& parameters = ConnectThrough(proxy);
    // The literal is split because "\x01FI" would read the F as part of the hex escape. The length
    // is 7 + 1 + 2 + 1 = 11; the zero byte is added separately as a character, since appending it
    // as a literal would add nothing.
    std::string const cache = std::string("Finland\x01"
                                          "FI\x01",
                                  11)
        + '\0' + '\n';
    Put(At(std::string("install/") + CCountryList::kCacheFileName), cache);

    installer::InstallerBusiness business;
    ASSERT_TRUE(business.Init());
    int const idle = 0;
    int const waitCountries = 3;
    ox::log::CaptureSink sink;
    Post("FilemapClient.Success");
    ::Tick const start(true);
    while (business.CurrentStep() != waitCountries && !start.Timeout(10000))
        ASSERT_TRUE(Pass(business));
    ASSERT_EQ(business.CurrentStep(), waitCountries);
    // Uses the same start as the loop above, so both waits share one time limit.
    while (business.CurrentStep() == waitCountries && !start.Timeout(10000))
        ASSERT_TRUE(Pass(business));
    EXPECT_EQ(business.CurrentStep(), idle);
    EXPECT_TRUE(sink.Contains("CCountryList::ScanResponse: AskTicker failed."));
    EXPECT_TRUE(Pass(business)) << "the installer goes on";
    // The single entry can only be the one from the cache file, as the server never delivered a
    // list.
    ASSERT_EQ(CCountryList::NumberOfCountries(), 1);
    // Two letters and the closing zero.
    char iso[3] = {};
    EXPECT_TRUE(CCountryList::GetISOCode("Finland", iso));
    EXPECT_STREQ(iso, "FI");
    parameters.proxyConfig = common::ProxyConfig();
}
