/*
 * Answers one parameter document with another, choosing the service by the request's root tag.
 * Answer parses the body, hands it to a handler and puts the service name before the handler's log
 * line. Handlers read fields below the root, write their results under the same root and may add a
 * site file as raw bytes. Attachment makes the decision to send such a file for both the server
 * list and the country list. CheckLogin and Create share one test for taken names; only Create
 * adds a name, so a registration affects the requests after it.
 */
#include "server/appservices.h"

#include "groundwork/checksum/crc32.h"
#include "groundwork/compress/lzss.h"
#include "platform/system/calendar.h"
#include "xml/paramio/paramio.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

namespace {

std::string Lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is defined only for those values and
    // EOF; a byte above 0x7F in a signed char would arrive negative.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// An empty file and one that cannot be opened both give an empty text; only ok tells them apart.
std::string Read(std::string const& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    return ok ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

std::string Xml(ParamIO const& tree)
{
    std::string text;
    tree.writeString(text);
    return text;
}

// Reads one value by its path, for example "DEDEVOUser.Create:Login". The value starts out empty,
// and the callers treat an empty login or birth date as not given.
std::string Field(ParamIO& request, std::string const& root, char const* name)
{
    std::string value;
    request.Restart();
    request.read((root + ":" + name).c_str(), value);
    return value;
}

// A birth date as the client writes it ("%4d%02d%02d": year, month, day) as
// year * 10000 + month * 100 + day; 0 when it does not read as a date.
int32_t BirthDate(std::string const& text)
{
    if (text.size() != 8)
        return 0;
    int32_t value = 0;
    bool digits = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        // "%4d" pads a short year with blanks, so they pass only in the first three places and
        // before any digit. " 9870102" reads as 9870102, month 1, day 2; a blank after a digit
        // gives 0.
        if (c == ' ' && i < 3 && !digits)
            continue;
        if (c < '0' || c > '9')
            return 0;
        digits = true;
        // Eight digits make at most 99999999, which fits an int32_t, so the length test above also
        // rules out overflow.
        value = value * 10 + (c - '0');
    }
    // For 20040229, dividing by 100 gives 200402 and the remainder by 100 is month 2; the day is
    // 29.
    int32_t const month = value / 100 % 100;
    int32_t const day = value % 100;
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 ? value : 0;
}

} // namespace

AppServices::AppServices(Settings settings)
    : m_settings(std::move(settings))
{
}

ServiceReply AppServices::Answer(std::string const& body)
{
    ParamIO request(":");
    request.readString(body);
    std::string const root = request.GetRootTag();
    ServiceReply reply;
    if (root == "DEDEVOFilemap.GetInfo")
        reply = Filemap(root, request);
    else if (root == "DEDEVOUser.AllowLogin") {
        ParamIO answer(":");
        answer.write((root + ":Result").c_str(), std::string("1"));
        answer.write((root + ":ServerType").c_str(), std::string("1"));
        reply.xml = Xml(answer);
        reply.logLine = "allowed";
    } else if (root == "DEDEVOUser.GetCountries")
        reply = Countries(root, request);
    else if (root == "DEDEVOUser.CheckLoginPassword")
        reply = CheckLogin(root, request);
    else if (root == "DEDEVOUser.Create")
        reply = Create(root, request);
    else if (root == "DEDEVOUser.GetLicenseUrl")
        reply = LicenseUrl(root);
    else {
        ParamIO answer(":");
        // Without a root tag there is no name to answer under, so a fixed one stands in; an
        // unknown root is echoed back with the error.
        std::string const name = root.empty() ? std::string("DEDEVOUnknown") : root;
        answer.write((name + ":Error").c_str(), std::string("Unknown service."));
        reply.xml = Xml(answer);
        reply.logLine = "unknown service";
    }
    // Handlers leave the service name out of their log lines; it is added here once for every
    // branch.
    reply.logLine = (root.empty() ? std::string("(no document)") : root) + " " + reply.logLine;
    return reply;
}

// There are three outcomes: false for a file that is missing, empty or not compressible, true with
// sent unset when the client's copy is current, and true with sent set when raw holds the
// compressed file. The name is joined to the folder as it is, so it has to come from the code, as
// both callers' literals do.
bool AppServices::Attachment(std::string const& file, std::string const& clientCrc, std::string& raw, bool& sent) const
{
    sent = false;
    bool ok = false;
    std::string const bytes = Read(m_settings.siteFolder + "/" + file, ok);
    if (!ok || bytes.empty())
        return false;
    uint32_t crc = 0;
    xCalcCRC(reinterpret_cast<unsigned char const*>(bytes.data()), static_cast<uint32_t>(bytes.size()), crc, 1);
    // The checksums are compared as decimal text. An empty client checksum never matches, since a
    // number has at least one digit, so a client without the file gets it.
    if (std::to_string(crc) == clientCrc)
        return true;
    // The buffer leaves room for data that grows under compression: a 100-byte file gets 264
    // bytes.
    std::vector<uint8_t> out(bytes.size() * 2 + 64);
    // Goes in as the file's size and is used after the call as the compressed size, which sets how
    // much of the buffer reaches raw.
    uint32_t length = static_cast<uint32_t>(bytes.size());
    auto compressor = std::make_unique<LZSS>();
    if (!compressor->CompressBuf(reinterpret_cast<uint8_t const*>(bytes.data()), length, out.data(),
            static_cast<uint32_t>(out.size()), true))
        return false;
    raw.assign(reinterpret_cast<char const*>(out.data()), length);
    sent = true;
    return true;
}

ServiceReply AppServices::Filemap(std::string const& root, ParamIO& request)
{
    ServiceReply reply;
    std::string const name = Field(request, root, "Name");
    std::string const crc = Field(request, root, "CRC");
    ParamIO answer(":");
    std::string const host = m_settings.host;
    std::string const port = std::to_string(m_settings.port);
    auto put = [&answer, &root](
                   char const* key, std::string const& value) { answer.write((root + ":" + key).c_str(), value); };
    put("AH", host);
    put("AP", port);
    put("MH", host);
    put("MP", port);
    // Every cluster request goes through a proxy: here the same server.
    put("M-", "1");
    put("M-C", "0");
    put("M-H", host);
    put("M-P", port);
    put("M-Z", "0");
    put("NW-H", host);
    put("NW-P", port);
    put("NW-C", "0");
    put("NW-D", "demo");
    bool sent = false;
    if (!Attachment("srvmap.lst", crc, reply.raw, sent)) {
        // The addresses are already written into the first document, so the error goes out in a
        // fresh one without them.
        ParamIO failed(":");
        failed.write((root + ":Error").c_str(), std::string("The server list is not available."));
        reply.xml = Xml(failed);
        reply.logLine = "name=" + name + " error: no srvmap.lst";
        return reply;
    }
    if (sent)
        put("CRC", std::string());
    reply.xml = Xml(answer);
    reply.logLine = "name=" + name + (sent ? " srvmap.lst sent" : " srvmap.lst current");
    return reply;
}

ServiceReply AppServices::Countries(std::string const& root, ParamIO& request)
{
    ServiceReply reply;
    bool sent = false;
    ParamIO answer(":");
    // Attachment writes straight into the reply and assigns raw only on success, so an error
    // answer carries no attachment.
    if (!Attachment("countries.lst", Field(request, root, "CountriesChecksum"), reply.raw, sent)) {
        answer.write((root + ":Error").c_str(), std::string("The country list is not available."));
        reply.logLine = "error: no countries.lst";
    } else {
        answer.write((root + ":Result").c_str(), std::string("1"));
        reply.logLine = sent ? "countries.lst sent" : "countries.lst current";
    }
    reply.xml = Xml(answer);
    return reply;
}

bool AppServices::Taken(std::string const& login) const
{
    // Both sets are searched by the lowered name, so "Anna" is taken once "anna" is in either.
    std::string const name = Lower(login);
    return m_settings.takenNames.count(name) != 0 || m_registered.count(name) != 0;
}

int32_t AppServices::Today() const
{
    if (m_settings.today != 0)
        return m_settings.today;
    platform::CalendarTime const now = platform::LocalCalendar(platform::CurrentSeconds());
    // 1 March 2024 becomes 20240301, the same form as BirthDate returns, so comparing the integers
    // compares the dates.
    return now.year * 10000 + now.month * 100 + now.day;
}

ServiceReply AppServices::CheckLogin(std::string const& root, ParamIO& request)
{
    ServiceReply reply;
    std::string const login = Field(request, root, "Login");
    ParamIO answer(":");
    // An empty login gets the same error as a taken one, here and in Create.
    if (login.empty() || Taken(login)) {
        answer.write((root + ":ErrorID").c_str(), std::to_string(kNameTaken));
        reply.logLine = "login=" + login + " taken (" + std::to_string(kNameTaken) + ")";
    } else {
        answer.write((root + ":Success").c_str(), std::string("1"));
        reply.logLine = "login=" + login + " free";
    }
    reply.xml = Xml(answer);
    return reply;
}

ServiceReply AppServices::Create(std::string const& root, ParamIO& request)
{
    ServiceReply reply;
    std::string const login = Field(request, root, "Login");
    std::string const country = Field(request, root, "Country");
    ParamIO answer(":");
    // Whole years: the 18th birthday is the day of month and month of birth
    // 18 years on, so one born on 29 February comes of age on 1 March.
    int32_t const born = BirthDate(Field(request, root, "BirthDate"));
    // The name is tested before the age, so a request failing both gets the name error.
    if (login.empty() || Taken(login)) {
        answer.write((root + ":ErrorID").c_str(), std::to_string(kNameTaken));
        reply.logLine = "login=" + login + " refused: taken (" + std::to_string(kNameTaken) + ")";
    } else if (born == 0 || born + kAdultAge * 10000 > Today()) {
        answer.write((root + ":ErrorID").c_str(), std::to_string(kUnderAge));
        reply.logLine = "login=" + login + " refused: " + (born == 0 ? "no birth date" : "under age") + " ("
            + std::to_string(kUnderAge) + ")";
    } else {
        // Stored in lower case because Taken looks names up that way; the log keeps the spelling
        // the player sent.
        m_registered.insert(Lower(login));
        answer.write((root + ":Success").c_str(), std::string("1"));
        reply.logLine = "login=" + login + " country=" + country + " registered";
    }
    reply.xml = Xml(answer);
    return reply;
}

ServiceReply AppServices::LicenseUrl(std::string const& root)
{
    ServiceReply reply;
    ParamIO answer(":");
    // Uses the port the services were constructed with, which DemoServer::Listen fills in
    // beforehand.
    std::string const url = "http://" + m_settings.host + ":" + std::to_string(m_settings.port) + "/licence.html";
    answer.write((root + ":Result").c_str(), url);
    reply.xml = Xml(answer);
    reply.logLine = url;
    return reply;
}
