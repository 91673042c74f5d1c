/*
 * Checks how the country list is loaded, refreshed from a server and searched, and how its packed
 * attachment is expanded. Exchange runs a whole request against a local scripted server: the
 * checksum of the loaded list goes out, and XML comes back, optionally followed by a null byte and
 * LZSS data. Good data replaces both the list in memory and the cache file; anything else leaves
 * both alone. The list is static state shared by the tests, so each one that fills it must also
 * dump it.
 */
#include "common/clientupdate/countrylist.h"
#include "common/clientupdate/expandattachment.h"
#include "groundwork/compress/lzss.h"
#include "groundwork/core/memory.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "wirelink/appserver/appserverrequest.h"
#include "wirelink/socket/socketticker.h"
#include "wirelink/testing/appservertestserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

// The length goes in as the plain size and comes back as the packed size, so the copy must use it
// after the call. The packed buffer belongs to the caller and is released with xFreeMem once
// copied.
std::string Compress(std::string const& plain)
{
    LZSS lzss;
    uint32_t length = static_cast<uint32_t>(plain.size());
    uint8_t* packed = lzss.CompressBuffer(reinterpret_cast<uint8_t const*>(plain.data()), length);
    std::string bytes(reinterpret_cast<char const*>(packed), length);
    xFreeMem(packed);
    return bytes;
}

// The flag is a raw byte, not a digit, so a flag of 0 puts a null byte inside the text and the
// length must travel with it. Record("France", "FR", 0) is 12 bytes long.
std::string Record(std::string const& name, std::string const& iso, char flag)
{
    return name + '\x01' + iso + '\x01' + flag + '\n';
}

class CountryListTest : public TempFolder {
protected:
    void TearDown() override
    {
        CCountryList::DumpList();
        TempFolder::TearDown();
    }

    // Sends the request and polls it to its end against a server that
    // answers with `answer`; returns the checksum the request carried.
    std::string Exchange(std::string const& answer)
    {
        ScriptedAppServer server([&](ScriptedAppServer::Request const&) {
            return ScriptedAppServer::Reply { { ScriptedAppServer::Answer { answer } } };
        });
        AppServerConnectInfo settings;
        settings.SetHost("127.0.0.1");
        settings.SetPort(server.Port());
        settings.SetSendHTTP(true);
        AppServerRequest request;
        EXPECT_TRUE(request.Init(settings));
        EXPECT_EQ(CCountryList::Request(request, "db"), 1);
        // Bounded by time: the socket wait returns at once while a socket is writable, and a
        // loaded machine may keep the server thread from answering for a while.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // ScanResponse handles what has arrived and SocketTicker waits for more, so the loop needs
        // both calls to get on.
        while (CCountryList::IsRequesting() && std::chrono::steady_clock::now() < deadline) {
            CCountryList::ScanResponse(request);
            SocketTicker(2);
        }
        // Fails when the deadline, not an answer, ended the loop.
        EXPECT_FALSE(CCountryList::IsRequesting());
        auto const requests = server.Requests();
        if (requests.empty())
            return "";
        std::string const& body = requests[0].body;
        size_t const start = body.find("<CountriesChecksum>");
        // 19 is the length of "<CountriesChecksum>"; the value runs up to the next '<'. A request
        // without the tag gives an empty text.
        return start == std::string::npos ? "" : body.substr(start + 19, body.find('<', start + 19) - start - 19);
    }

    HostGlobals m_globals;
    std::string const m_xml = "<DEDEVOUser.GetCountries><Result>1</Result></DEDEVOUser.GetCountries>";
};

} // namespace

TEST_F(CountryListTest, WithoutACacheTheServerListBecomesTheCache)
{
    // The second record is too long in both texts: the name is cut to 50 characters and "NOR" to
    // "NO" in memory, while the cache file keeps the bytes as they were sent.
    std::string const cache = Record("Germany", "DE", 0) + Record(std::string(60, 'N'), "NOR", 1)
        + "Austria\x01"
          "AT\x01"
          "\x01"; // the last record lacks its end byte
    // With no list loaded the request carries 4294967295, the highest 32-bit value, as its
    // checksum.
    EXPECT_EQ(Exchange(m_xml + '\0' + Compress(cache)), "4294967295");
    EXPECT_EQ(Get(Relocated("countries.lst")), cache);
    ASSERT_EQ(CCountryList::NumberOfCountries(), 3);
    char name[51];
    char iso[3];
    // Lookups ignore case in both directions, by code here and by name below.
    EXPECT_EQ(CCountryList::GetCountryName("de", name), 1);
    EXPECT_STREQ(name, "Germany");
    EXPECT_EQ(CCountryList::GetISOCode("AUSTRIA", iso), 1);
    EXPECT_STREQ(iso, "AT");
    EXPECT_EQ(CCountryList::GetISOCode(std::string(50, 'n').c_str(), iso), 1);
    EXPECT_STREQ(iso, "NO");
    auto const* last = static_cast<SCountry const*>(CCountryList::GetCountryList().Get(2u));
    EXPECT_EQ(last->flag, 1);
    EXPECT_EQ(CCountryList::GetCountryName("XX", name), 0);
    // A failed lookup empties the caller's buffer, so "Germany" from the earlier call doesn't
    // linger.
    EXPECT_STREQ(name, "");
    ox::log::CaptureSink sink;
    EXPECT_EQ(CCountryList::GetCountryName("", name), 0);
    EXPECT_TRUE(sink.Contains("CCountryList::GetCountryName: No ISO code."));
}

TEST_F(CountryListTest, AnAnswerWithoutRawDataOrWithBadDataKeepsTheCache)
{
    std::string const cache = Record("France", "FR", 0);
    Put(Relocated("countries.lst"), cache);
    // Loading first gives the request a real checksum to send instead of the value for no list.
    ASSERT_EQ(CCountryList::LoadFromFile(), 1);
    std::string const checksum = Exchange(m_xml);
    EXPECT_NE(checksum, "4294967295");
    EXPECT_NE(checksum, "");
    EXPECT_EQ(Get(Relocated("countries.lst")), cache);
    EXPECT_EQ(CCountryList::NumberOfCountries(), 1);

    ox::log::CaptureSink sink;
    Exchange(m_xml + '\0' + "\xff\xff\xff");
    // Three bytes of 0xFF may be refused either when the size is read or when the data is
    // unpacked, so one of the two messages is enough.
    EXPECT_TRUE(sink.Contains("CCountryList::ScanResponse: Error decompressing data.")
        || sink.Contains("CCountryList::ScanResponse: Failed to get uncompressed buffer size."));
    EXPECT_EQ(Get(Relocated("countries.lst")), cache);
    EXPECT_EQ(CCountryList::NumberOfCountries(), 1);
}

TEST(ExpandAttachment, RefusesSizesBeforeAllocating)
{
    // Unpacks to 1000 + 4 = 1004 bytes, which makes 1004 the smallest limit that passes and 1003
    // the largest that fails.
    std::string const packed = Compress(std::string(1000, 'a') + "tail");
    auto const* bytes = reinterpret_cast<uint8_t const*>(packed.data());
    uint32_t const size = static_cast<uint32_t>(packed.size());
    std::unique_ptr<uint8_t[]> out;
    uint32_t outSize = 0;
    EXPECT_EQ(ExpandAttachment(bytes, size, 1004, out, outSize), ExpandResult::Ok);
    EXPECT_EQ(outSize, 1004u);
    EXPECT_EQ(ExpandAttachment(bytes, size, 1003, out, outSize), ExpandResult::BadSize);
    // The successful call above left a buffer in out, so null here shows that a refusal also drops
    // an earlier result.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ExpandAttachment(bytes, 0, 1004, out, outSize), ExpandResult::BadSize);
    // Half of the packed bytes still pass the size check and fail only while being unpacked, hence
    // the other result.
    EXPECT_EQ(ExpandAttachment(bytes, size / 2, 1004, out, outSize), ExpandResult::BadData);
}

TEST(CountryListBuffer, NeverReadsBeyondTheData)
{
    struct Case {
        std::string bytes;
        int count;
    };
    // A record counts once its name has been ended by a separator, even if the code or flag is cut
    // off. The last case has a null byte as its first flag, so a reader that stopped at null would
    // miss the second record.
    Case const cases[] = {
        { "", 0 },
        { "NoSeparator", 0 },
        { "Cut\x01"
          "D",
            1 },
        { "Cut\x01"
          "DE\x01",
            1 },
        { std::string("A\x01"
                      "B\x01")
                + '\0' + '\n'
                + "C\x01"
                  "D\x01"
                  "\x01"
                  "\n",
            2 },
    };
    for (Case const& c : cases) {
        EXPECT_EQ(CCountryList::LoadFromBuffer(reinterpret_cast<uint8_t const*>(c.bytes.data()), c.bytes.size()), 1);
        // The counts don't add up from case to case, because each load replaces the list before
        // it.
        EXPECT_EQ(CCountryList::NumberOfCountries(), c.count) << c.bytes;
    }
    // This test has no fixture to dump the static list for it.
    CCountryList::DumpList();
}
