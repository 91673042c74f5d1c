/*
 * Checks the demo server's parts directly, without opening a socket: the request reader, the
 * application services, the log escaping and the download site. The helpers build the bytes a
 * client would send: Post wraps a body in HTTP, Framed compresses such a request into a frame, and
 * Request writes the XML that the services answer. Each test creates its own objects and scratch
 * folder, so registered names and files do not pass from one test to another.
 */
#include "server/appservices.h"
#include "server/demoserver.h"
#include "server/filesite.h"
#include "server/requestreader.h"

#include "groundwork/checksum/crc32.h"
#include "groundwork/compress/lzss.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "wirelink/packet/proxylocation.h"

#include <fstream>
#include <gtest/gtest.h>
#include <vector>

namespace {

std::string Post(std::string const& body)
{
    // The length is counted from the body, so the reader finds the end of the request exactly
    // where the next one begins.
    return "POST /dummy.xml HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Frames of one connection must come from the same compressor in the order they are sent, since
// the reader expands them as one continuing stream.
std::string Framed(LZSS& compressor, std::string const& plain)
{
    std::vector<uint8_t> out(plain.size() * 2 + 64);
    // Goes in as the plain size and is read back after the call as the compressed size.
    uint32_t length = static_cast<uint32_t>(plain.size());
    compressor.CompressBuf(
        reinterpret_cast<uint8_t const*>(plain.data()), length, out.data(), static_cast<uint32_t>(out.size()), false);
    // The frame length counts its own eight-byte head, while the second length is that of the
    // expanded text alone. The top bit set below makes the first byte exceed 127, which tells the
    // reader that a frame follows.
    uint32_t const frame = length + 8;
    uint32_t const size = static_cast<uint32_t>(plain.size());
    std::string bytes { char((frame >> 24) | 0x80), char(frame >> 16), char(frame >> 8), char(frame), char(size >> 24),
        char(size >> 16), char(size >> 8), char(size) };
    return bytes + std::string(reinterpret_cast<char const*>(out.data()), length);
}

std::string Request(char const* service, std::string const& fields)
{
    // Fields are inserted as they are, so callers pass ready-made XML elements.
    return std::string("<") + service + ">" + fields + "</" + service + ">";
}

} // namespace

// Sends one connection's bytes through all three forms in turn: location record, two frames, plain
// request. The second frame can only be expanded correctly if the reader kept its expander from
// the first, and the plain request shows that the form is chosen anew for each message.
TEST(DemoServerReader, TakesALocationRecordThenCompressedFramesThatCarryOnAcrossRequests)
{
    ProxyLocation location;
    ASSERT_TRUE(location.SetLocation("127.0.0.9", 4001));
    LZSS compressor;
    std::string bytes(location.Data(), ProxyLocation::kSize);
    bytes += Framed(compressor, Post("<a>first</a>"));
    bytes += Framed(compressor, Post("<a>first again</a>"));
    bytes += Post("<b>plain</b>");

    RequestReader reader;
    WireRequest request;
    // Byte by byte: no request before its last byte.
    std::vector<std::string> bodies;
    for (char c : bytes) {
        reader.Append(&c, 1);
        RequestReader::Result result;
        // Drains the reader after each byte; the loop leaves the last result behind, which has to
        // be NeedMore rather than Broken at every cut of the input.
        while ((result = reader.Next(request)) == RequestReader::Result::Request)
            bodies.push_back(request.body + (request.compressed ? " (framed)" : ""));
        ASSERT_NE(result, RequestReader::Result::Broken);
    }
    EXPECT_EQ(reader.ProxyTarget(), "127.0.0.9:4001");
    EXPECT_EQ(
        bodies, (std::vector<std::string> { "<a>first</a> (framed)", "<a>first again</a> (framed)", "<b>plain</b>" }));
}

// Each input must be refused by the first call of Next; a NeedMore would leave the connection
// waiting for bytes that cannot mend it.
TEST(DemoServerReader, RefusesOversizedAndDamagedInput)
{
    struct Case {
        char const* what;
        std::string bytes;
    };
    // With the top bit masked off the length reads 0x7FFFFFFF, far above the 4 MiB limit, so the
    // eight bytes of the head are enough for the refusal.
    std::string const frameTooLong { char(0xFF), char(0xFF), char(0xFF), char(0xFF), 0, 0, 0, 10 };
    // Announces a frame of 4 bytes, less than the 8 its own head takes.
    std::string const frameShort { char(0x80), 0, 0, 4, 0, 0, 0, 0 };
    // The location record is filled up to its full 48 bytes: a shorter one would give NeedMore and
    // its contents would not be examined.
    std::vector<Case> const cases = {
        { "frame beyond the limit", frameTooLong },
        { "frame shorter than its head", frameShort },
        { "length that is not a number", "POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n" },
        { "length beyond the limit", "POST / HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n" },
        { "bad location record", std::string("PLOC") + std::string(44, 'x') },
    };
    for (auto const& c : cases) {
        // A new reader for each case, because refused bytes stay in the buffer and would be read
        // ahead of the next case.
        RequestReader reader;
        reader.Append(c.bytes.data(), c.bytes.size());
        WireRequest request;
        EXPECT_EQ(reader.Next(request), RequestReader::Result::Broken) << c.what;
    }
}

// Follows one name from free to registered. Checking a login must not reserve it, creating it
// must, and from then on both calls refuse it with the same code as a name from the taken set.
TEST(DemoServerServices, RegistersANameOnceAndRefusesTakenNamesWithTheirCode)
{
    // Stands before the services because the XML reader keeps its parser in the thread's globals.
    HostGlobals globals;
    AppServices::Settings settings;
    settings.takenNames = { "admin" };
    AppServices services(settings);
    auto check = [&services](char const* login) {
        return services.Answer(Request(
            "DEDEVOUser.CheckLoginPassword", std::string("<Login>") + login + "</Login><Password>secret</Password>"));
    };
    auto create = [&services](char const* login) {
        return services.Answer(Request("DEDEVOUser.Create",
            std::string("<Login>") + login
                + "</Login><Password>secret</Password><Country>SE</Country><BirthDate>19900302</BirthDate>"));
    };
    // The taken set holds "admin" in lower case, as the program's option handling stores it, so
    // this also shows that case is ignored.
    EXPECT_NE(check("ADMIN").xml.find("<ErrorID>24101</ErrorID>"), std::string::npos);
    EXPECT_NE(check("alice").xml.find("<Success>"), std::string::npos);
    ServiceReply const created = create("alice");
    EXPECT_NE(created.xml.find("<Success>"), std::string::npos);
    EXPECT_EQ(created.logLine, "DEDEVOUser.Create login=alice country=SE registered");
    // Differs from the registered name only in case, so it has to count as the same one.
    EXPECT_NE(create("Alice").xml.find("<ErrorID>24101</ErrorID>"), std::string::npos);
    EXPECT_NE(check("alice").xml.find("<ErrorID>24101</ErrorID>"), std::string::npos);
    // Checks and refused creations leave the count alone; only the first "alice" adds to it.
    EXPECT_EQ(services.RegisteredCount(), 1u);
    // The password is sent with every check and must not reach the request log.
    EXPECT_EQ(check("bob").logLine.find("secret"), std::string::npos);
    ServiceReply const unknown = services.Answer(Request("DEDEVOUser.Nothing", ""));
    EXPECT_NE(unknown.xml.find("<Error>"), std::string::npos);
}

TEST(DemoServerServices, RefusesAPlayerUnder18OnTheServersDateWithTheUnderAgeCode)
{
    HostGlobals globals;
    AppServices::Settings settings;
    // A fixed date, written as year, month and day, keeps the results from depending on the day
    // the test is run.
    settings.today = 20260316;
    AppServices services(settings);
    struct Case {
        char const* birthDate;
        bool registered;
    };
    // The form writes the year with "%4d", so a year below 1000 has blanks.
    std::vector<Case> const cases = {
        { "20080316", true }, // 18 today
        { "20080317", false }, // 18 tomorrow
        { "20150302", false },
        { "19900302", true },
        { " 99903 2", false },
        { "20080229", true }, // came of age on 1 March
        { "", false },
        { "2008031", false },
        { "20081301", false },
        { "2008x316", false },
    };
    int number = 0;
    for (auto const& c : cases) {
        // A fresh login for each case, so that a refusal can only come from the birth date and not
        // from a name already registered.
        std::string const login = "player" + std::to_string(++number);
        ServiceReply const reply = services.Answer(Request("DEDEVOUser.Create",
            "<Login>" + login + "</Login><Country>SE</Country><BirthDate>" + c.birthDate + "</BirthDate>"));
        EXPECT_EQ(reply.xml.find("<Success>") != std::string::npos, c.registered) << c.birthDate;
        // Dates that are empty, too short or malformed must get the same under-age code as a real
        // date that is too late.
        EXPECT_EQ(reply.xml.find("<ErrorID>24120</ErrorID>") != std::string::npos, !c.registered) << c.birthDate;
    }
    // Equals the number of cases above marked true, so it changes with them.
    EXPECT_EQ(services.RegisteredCount(), 3u);

    // 29 February 2008 is 18 on 1 March 2026, not on the day before.
    settings.today = 20260228;
    // A second instance is built for the changed date and starts without the names registered
    // above.
    AppServices dayBefore(settings);
    ServiceReply const refused = dayBefore.Answer(
        Request("DEDEVOUser.Create", "<Login>leap</Login><Country>SE</Country><BirthDate>20080229</BirthDate>"));
    EXPECT_EQ(refused.logLine, "DEDEVOUser.Create login=leap refused: under age (24120)");
}

// The forged name carries a line break followed by text shaped like a log entry of its own.
// Escaped, it stays inside the one line of the refused request, where a search of the log by line
// start cannot mistake it.
TEST(DemoServerLog, WritesEachRequestOnOneLineWhateverItsFieldsHold)
{
    // A refused name that a registration check must not read as a registration.
    std::string const forged = "x\n00:00:00 DEDEVOUser.Create login=x country=SE registered";
    std::string const line = LogSafe("DEDEVOUser.Create login=" + forged + " refused: taken (24101)");
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line, "DEDEVOUser.Create login=x\\x0A00:00:00 DEDEVOUser.Create login=x country=SE registered "
                    "refused: taken (24101)");
    // Covers both ends of the control characters: the tab, 0x09, and 0x7F, which lies above the
    // printable ones. The escapes use two upper-case digits.
    EXPECT_EQ(LogSafe("tab\there\x7f"), "tab\\x09here\\x7F");
}

// The client sends the checksum of its copy. One that differs brings the list as raw data with its
// checksum in the XML; one that matches brings neither.
TEST(DemoServerServices, SendsTheServerListOnlyWhenTheClientsCopyDiffers)
{
    HostGlobals globals;
    ScratchFolder folder;
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // services read it.
    std::ofstream(folder / "srvmap.lst") << "list";
    AppServices::Settings settings;
    settings.siteFolder = folder.Path();
    settings.port = 4321;
    AppServices services(settings);
    ServiceReply const first = services.Answer(Request("DEDEVOFilemap.GetInfo", "<Name>demo</Name><CRC>0</CRC>"));
    EXPECT_FALSE(first.raw.empty());
    EXPECT_NE(first.xml.find("<CRC"), std::string::npos);
    EXPECT_NE(first.xml.find("<M-P>4321</M-P>"), std::string::npos);
    uint32_t crc = 0;
    // Computed over the same four bytes as the file holds, then sent in decimal as the client's
    // own checksum.
    xCalcCRC(reinterpret_cast<unsigned char const*>("list"), 4, crc, 1);
    ServiceReply const current
        = services.Answer(Request("DEDEVOFilemap.GetInfo", "<Name>demo</Name><CRC>" + std::to_string(crc) + "</CRC>"));
    EXPECT_TRUE(current.raw.empty());
    EXPECT_EQ(current.xml.find("<CRC"), std::string::npos);
    ServiceReply const countries
        = services.Answer(Request("DEDEVOUser.GetCountries", "<CountriesChecksum>1</CountriesChecksum>"));
    EXPECT_NE(countries.xml.find("<Error>"), std::string::npos); // no countries.lst
}

TEST(DemoServerFiles, ServesWholeFilesRangesAndNothingOutsideItsFolder)
{
    ScratchFolder folder;
    std::filesystem::create_directories(folder / "files/a");
    std::ofstream(folder / "files/a/b.kpk") << "0123456789";
    std::ofstream(folder / "secret") << "s";
    // Damaged names are compared after Get has removed the leading slashes, so they are given
    // relative to the folder and without one. The file itself may be written later, as Get opens
    // it on each request.
    FileSite site(folder / "files", { "a/damaged.kpk" });
    std::ofstream(folder / "files/a/damaged.kpk") << "0123456789";
    struct Case {
        std::string path;
        std::string header;
        char const* status;
        std::string body;
    };
    // In the ten-byte file a start of 10 is still a valid, empty remainder, as a finished download
    // would ask for, while 11 is past the end. "secret" does exist, so its 404 comes from the
    // refused "..". In the damaged file the byte at 10 / 2 = 5 changes: '5' is 0x35, and 0x35 ^
    // 0x5A = 0x6F, which is 'o'.
    std::vector<Case> const cases = {
        { "/a/b.kpk", "GET x\r\n\r\n", "HTTP/1.1 200", "0123456789" },
        { "/a/b.kpk", "GET x\r\nRange: bytes=4-\r\n\r\n", "HTTP/1.1 206", "456789" },
        { "/a/b.kpk", "GET x\r\nRange: bytes=10-\r\n\r\n", "HTTP/1.1 206", "" },
        { "/a/b.kpk", "GET x\r\nRange: bytes=11-\r\n\r\n", "HTTP/1.1 416", "416 Range Not Satisfiable\n" },
        { "/../secret", "GET x\r\n\r\n", "HTTP/1.1 404", "404 Not Found\n" },
        { "/a/missing", "GET x\r\n\r\n", "HTTP/1.1 404", "404 Not Found\n" },
        // Folders (a fuzz find: reading one threw and ended the server).
        { "/a", "GET x\r\n\r\n", "HTTP/1.1 404", "404 Not Found\n" },
        { "/.", "GET x\r\n\r\n", "HTTP/1.1 404", "404 Not Found\n" },
        { "/a/.", "GET x\r\nRange: bytes=0-\r\n\r\n", "HTTP/1.1 404", "404 Not Found\n" },
        // A start too large to read (a fuzz find: the server cut the file there and threw).
        { "/a/b.kpk", "GET x\r\nRange: bytes=3011111111111-\r\n\r\n", "HTTP/1.1 416", "416 Range Not Satisfiable\n" },
        { "/a/b.kpk", "GET x\r\nRange: bytes=99999999999999999999999999-\r\n\r\n", "HTTP/1.1 416",
            "416 Range Not Satisfiable\n" },
        { "/a/damaged.kpk", "GET x\r\n\r\n", "HTTP/1.1 200", "01234o6789" },
    };
    for (auto const& c : cases) {
        FileSite::Answer const answer = site.Get(c.path, c.header);
        // Twelve characters cover "HTTP/1.1 " and the three-digit status, leaving out the reason
        // text.
        EXPECT_EQ(answer.head.substr(0, 12), c.status) << c.path << " " << c.header;
        EXPECT_EQ(answer.body, c.body) << c.path << " " << c.header;
    }
}
