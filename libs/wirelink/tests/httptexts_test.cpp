/*
 * Checks the text side of the HTTP client: building GET and POST requests from collected
 * parameters, and turning error codes into messages and log lines. Parameters are added first and
 * then rendered, with the content type deciding whether they are URL-encoded. Request builders
 * return an empty string when a header value would break the line structure. Logging is switched
 * through static calls, so its state is shared between tests and has to be reset after each one.
 */
#include "wirelink/http/httperrorresolver.h"
#include "wirelink/http/httprequeststring.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/testing/tempfolder.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(HTTPRequestString, URLEncodesFormBytes)
{
    EXPECT_EQ(CHTTPRequestString::URLEncode("a b/\xe9"), "a+b%2f%e9");
    // The explicit length keeps the zero byte in the string; built from the literal alone, it
    // would end after "x".
    EXPECT_EQ(CHTTPRequestString::URLEncode(std::string("x\0y", 3)), "x%00y");
}

TEST(HTTPRequestString, ParameterStringsFollowTheContentType)
{
    CHTTPRequestString request;
    request.AddParameter("a", "1");
    request.AddParameter("b", "x y");
    // A parameter with an empty name is written as its bare value, without an equals sign.
    request.AddParameter("", "alone&");
    struct Case {
        char const* type;
        char const* expected;
    } const cases[] = {
        { "application/x-www-form-urlencoded", "a=1&b=x+y&alone%26" },
        { "Application/X-WWW-Form-URLEncoded", "a=1&b=x+y&alone%26" },
        { "text/html", "a=1&b=x y&alone&" },
    };
    // Output is appended, so "pre:" must survive. Encoding applies only to the form type, matched
    // regardless of case; under text/html the blank and the ampersand stay as they are.
    for (auto const& c : cases) {
        std::string out = "pre:";
        request.CreateParameterString(out, c.type);
        EXPECT_EQ(out, std::string("pre:") + c.expected) << c.type;
    }
    std::string line;
    request.AddParameterString(line, "text/html");
    EXPECT_EQ(line, "a=1&b=x y&alone&\r\n");
}

TEST(HTTPRequestString, GetRequestLine)
{
    CHTTPRequestString request;
    // Without SetHttpVersion the request says HTTP/1.0, and without parameters no question mark is
    // added.
    EXPECT_EQ(request.CreateGetRequest("/f.txt"), "GET /f.txt HTTP/1.0\r\n");
    request.SetHttpVersion(1.1f);
    request.AddParameter("q", "a b");
    EXPECT_EQ(request.CreateGetRequest("/s"), "GET /s?q=a+b HTTP/1.1\r\n");
    // GetRequest hands back the line built by the latest CreateGetRequest call.
    EXPECT_EQ(request.GetRequest(), "GET /s?q=a+b HTTP/1.1\r\n");
}

TEST(HTTPRequestString, VersionIgnoresTheLocaleDecimalPoint)
{
    char const* const previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    std::string const saved = previous ? previous : "C";
    // A German locale prints 1.1 as "1,1", which would corrupt the request line. When setlocale
    // fails the locale is unchanged, so skipping here needs no restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    CHTTPRequestString request;
    request.SetHttpVersion(1.1f);
    std::string const line = request.CreateGetRequest("/");
    // Restored before the check, so the process-wide locale doesn't leak into later tests whatever
    // the outcome.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(line, "GET / HTTP/1.1\r\n");
}

TEST(HTTPRequestString, PostRequestOfAnyLength)
{
    CHTTPRequestString request;
    std::string const big(5000, 'v');
    request.AddParameter("", big);
    // Extra header lines are given without a line end; they appear after SOAPAction and before the
    // empty line that opens the body.
    ASSERT_TRUE(request.AddPostHeaderParameter("X-Extra: 1"));
    std::string const text = request.CreatePostRequest("example.test", "/dummy.xml", "text/xml", "Do.It");
    EXPECT_EQ(text,
        "POST /dummy.xml HTTP/1.0\r\n"
        "Host: example.test\r\n"
        "Content-type: text/xml\r\n"
        "Connection: close\r\n"
        "Content-length: 5000\r\n"
        "SOAPAction: \"Do.It\"\r\n"
        "X-Extra: 1\r\n"
        "\r\n"
            + big);

    CHTTPRequestString form;
    form.AddParameter("a", "x y");
    // A null content type falls back to the form type, and an empty action leaves out the
    // SOAPAction header. The length counts the encoded body: "a=x+y" is 5 bytes.
    EXPECT_EQ(form.CreatePostRequest("h", "/p", nullptr, ""),
        "POST /p HTTP/1.0\r\nHost: h\r\nContent-type: application/x-www-form-urlencoded\r\n"
        "Connection: close\r\nContent-length: 5\r\n\r\na=x+y");
}

TEST(HTTPRequestString, RefusesLineBreaksInHeaderValues)
{
    ox::log::CaptureSink sink;
    CHTTPRequestString request;
    // A line feed alone is refused just like a full CRLF, and so is a zero byte.
    for (std::string const& bad : { std::string("a\r\nX: y"), std::string("a\nb"), std::string("a\0b", 3) }) {
        EXPECT_FALSE(request.AddPostHeaderParameter(bad));
        EXPECT_EQ(request.CreateGetRequest("/" + bad), "");
        EXPECT_EQ(request.CreatePostRequest(bad, "/p", nullptr, ""), "");
        EXPECT_EQ(request.CreatePostRequest("h", "/p" + bad, nullptr, ""), "");
        EXPECT_EQ(request.CreatePostRequest("h", "/p", nullptr, bad), "");
        // The content type is passed as a C string, so "a\0b" would arrive as a harmless "a" and
        // there would be nothing to refuse.
        if (bad.find('\0') == std::string::npos) {
            EXPECT_EQ(request.CreatePostRequest("h", "/p", bad.c_str(), ""), "");
        }
    }
    EXPECT_TRUE(sink.Contains("CHTTPRequestString::CreatePostRequest: Line break"));
    // The body is length-delimited, so a value may hold anything.
    request.AddParameter("", "line\r\nbreak");
    EXPECT_NE(request.CreatePostRequest("h", "/p", "text/plain", ""), "");
}

TEST(HTTPErrorResolver, ResolvesEveryCode)
{
    EXPECT_STREQ(HTTPErrorResolver::ResolveError(0), "No error");
    EXPECT_STREQ(HTTPErrorResolver::ResolveError(-4), "Error found while parsing response");
    EXPECT_STREQ(HTTPErrorResolver::ResolveError(-10), "Time-out occured while connecting to server");
    EXPECT_STREQ(HTTPErrorResolver::ResolveError(-12), "Unauthorized request");
    // Codes without a text of their own, whether below the known ones or positive, resolve to a
    // fixed fallback, so the result can be printed directly.
    EXPECT_STREQ(HTTPErrorResolver::ResolveError(-13), "Unknown error");
    EXPECT_STREQ(HTTPErrorResolver::ResolveError(7), "Unknown error");
}

class DownloadLogTest : public TempFolder {
protected:
    // Logging is turned off before the base class tears down the folder that holds the log, and so
    // that the next test doesn't inherit it.
    void TearDown() override
    {
        HTTPErrorResolver::LogDisable();
        TempFolder::TearDown();
    }
    std::string LogText() const { return Get(Relocated("logs/download.log")); }
};

TEST_F(DownloadLogTest, DoHTTPErrorWritesOneLineAndReturnsTheCode)
{
    ox::log::CaptureSink sink;
    HTTPErrorResolver::LogEnable();
    // A null message is replaced by the resolved text for the code, and the code is returned so
    // that a caller can log and return in one statement.
    EXPECT_EQ(
        HTTPErrorResolver::DoHTTPError(-5, nullptr, "CHTTPClient::StateGetData", "/src/a/httpclient.cpp", 42), -5);
    // A given message wins over the resolved text, and a null title drops the bracketed prefix.
    // The path is cut to its file name at a backslash as well as at a slash.
    EXPECT_EQ(HTTPErrorResolver::DoHTTPError(0, "No downloaded notes exists", nullptr, "x\\y.cpp", 7), 0);
    std::string const text = LogText();
    // "%Y%m%d %H%M%S " in front of each line.
    auto const first = text.substr(0, text.find('\n'));
    // The time stamp takes 16 characters: 8 for the date, a blank, 6 for the time and another
    // blank, hence the blanks at 8 and 15 and the message at 16.
    ASSERT_GT(first.size(), 16u);
    EXPECT_EQ(first[8], ' ');
    EXPECT_EQ(first[15], ' ');
    EXPECT_EQ(first.substr(16),
        "[CHTTPClient::StateGetData] --- Socket disconnected while reading or writing    : httpclient.cpp(42)");
    EXPECT_NE(text.find(" No downloaded notes exists    : y.cpp(7)\n"), std::string::npos);
    EXPECT_TRUE(sink.Contains("com.http: [CHTTPClient::StateGetData] --- Socket disconnected"));

    HTTPErrorResolver::LogDelete();
    // A deleted log reads back as empty text, the same as one that was never written.
    EXPECT_EQ(LogText(), "");
}

TEST_F(DownloadLogTest, NothingIsWrittenWhileLoggingIsOff)
{
    HTTPErrorResolver::LogDisable();
    HTTPErrorResolver::LogString("hidden %d", 1);
    EXPECT_EQ(LogText(), "");
    HTTPErrorResolver::LogEnable();
    HTTPErrorResolver::LogString("%s", std::string(3000, 'x').c_str());
    // The cut applies to the message only: 16 characters of time stamp, 1023 of text and the line
    // feed make 1040.
    std::string const text = LogText();
    // The formatted text is cut at 1023 characters.
    EXPECT_EQ(text.size(), 16u + 1023u + 1u);
}

} // namespace
