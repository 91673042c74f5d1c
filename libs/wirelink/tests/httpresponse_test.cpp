/*
 * Exercises the path of an HTTP reply from raw bytes to parsed state: a response object takes one
 * line at a time, a reader cuts incoming bytes into those lines, and a decoder unwraps the body
 * that follows. The first line given to a response must be a status line, and header lines count
 * only after it has been accepted. Reader and decoder both report how many bytes they took, so the
 * caller can hand the remainder to the next stage. Results are 0 or a negative code: -4 for
 * malformed input, -5 for an early end, -8 for a refused write.
 */
#include "wirelink/http/httpbodydecoder.h"
#include "wirelink/http/httpheaderreader.h"
#include "wirelink/http/httpresponse.h"

#include "groundwork/log/capturesink.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(HTTPResponse, StatusLines)
{
    // The expected fields matter for refused lines too: a failed parse leaves status -2, version
    // 0.0 and an empty reason, so no half-parsed values show through.
    struct Case {
        char const* line;
        int32_t result;
        int32_t status;
        uint32_t major;
        uint32_t minor;
        char const* reason;
    } const cases[] = {
        { "HTTP/1.1 206 Partial Content", 0, 206, 1, 1, "Partial Content" },
        { "HTTP/1.0 404 Not Found", 0, 404, 1, 0, "Not Found" },
        { "HTTP/10.12 200", 0, 200, 10, 12, "" },
        { "HTTP/1.1 200 ", 0, 200, 1, 1, "" },
        { "HTTP/1.1 200", -4, -2, 0, 0, "" }, // 12 characters
        { "HTTP/1.1 2000 Too long", -4, -2, 0, 0, "" },
        { "HTTP/1.1 20x OK here", -4, -2, 0, 0, "" },
        { "HTTP/1.1  200 OK here", -4, -2, 0, 0, "" },
        { "HTTP/1 200 OK here", -4, -2, 0, 0, "" },
        { "HTTP/.1 200 OK here", -4, -2, 0, 0, "" },
        { "HTTP/99999999999.1 200 OK", -4, -2, 0, 0, "" },
        { "HTTX/1.1 200 OK here", -4, -2, 0, 0, "" },
    };
    ox::log::CaptureSink sink;
    // The length limit sits between two rows: "HTTP/1.1 200" has 12 characters and is refused,
    // while the same text with a trailing space has 13 and passes with an empty reason.
    for (auto const& c : cases) {
        CHTTPResponse response;
        EXPECT_EQ(response.ParseLine(c.line), c.result) << c.line;
        EXPECT_EQ(response.StatusCode(), c.status) << c.line;
        EXPECT_EQ(response.MajorVersion(), c.major) << c.line;
        EXPECT_EQ(response.MinorVersion(), c.minor) << c.line;
        EXPECT_EQ(response.ReasonPhrase(), c.reason) << c.line;
    }
    EXPECT_TRUE(sink.Contains("Error while parsing HTTP Status-Line"));

    // After a refused status line the object still doesn't accept header lines, so a well-formed
    // Content-Length gives -4 and stores nothing.
    CHTTPResponse failed;
    EXPECT_EQ(failed.ParseLine("garbage"), -4);
    EXPECT_EQ(failed.ParseLine("Content-Length: 5"), -4);
    EXPECT_FALSE(failed.HasContentLength());
}

struct HeaderCase {
    char const* line;
    int32_t result;
};

TEST(HTTPResponse, HeaderLines)
{
    ox::log::CaptureSink sink;
    // Puts an accepted status line in front of the given headers and returns the response by
    // value, so each group of checks starts from fresh state.
    auto parse = [](std::initializer_list<char const*> lines) {
        CHTTPResponse response;
        EXPECT_EQ(response.ParseLine("HTTP/1.1 200 OK"), 0);
        for (char const* line : lines)
            EXPECT_EQ(response.ParseLine(line), 0) << line;
        return response;
    };
    // Keep-alive has to be announced by a Connection header; an HTTP/1.1 status line alone doesn't
    // turn it on. An unrecognised header such as Server is accepted without effect.
    CHTTPResponse const plain = parse({ "Server: x" });
    EXPECT_FALSE(plain.HasContentLength());
    EXPECT_FALSE(plain.KeepAlive());

    // Header names and values match regardless of case, and blanks or tabs around a value are
    // dropped, so "content-length:  1234 " yields 1234.
    CHTTPResponse const full = parse({ "content-length:  1234 ", "Connection: \tkeep-alive", "Keep-Alive: timeout=5",
        "Transfer-Encoding: Chunked", "Accept-Ranges: bytes", "Content-Range: bytes 100-199/1000" });
    EXPECT_TRUE(full.HasContentLength());
    EXPECT_EQ(full.ContentLength(), 1234u);
    EXPECT_TRUE(full.KeepAlive());
    EXPECT_TRUE(full.IsChunked());
    EXPECT_TRUE(full.AcceptsByteRanges());
    EXPECT_TRUE(full.HasRange());
    EXPECT_EQ(full.RangeFirst(), 100u);
    EXPECT_EQ(full.RangeLast(), 199u);
    EXPECT_TRUE(full.HasTotalLength());
    EXPECT_EQ(full.TotalLength(), 1000u);

    CHTTPResponse const unknown = parse(
        { "Content-Range: bytes */1000", "Connection: Close", "Accept-Ranges: none", "Transfer-Encoding: gzip" });
    EXPECT_FALSE(unknown.HasRange());
    EXPECT_TRUE(unknown.HasTotalLength());
    EXPECT_EQ(unknown.TotalLength(), 1000u);
    EXPECT_FALSE(unknown.KeepAlive());
    EXPECT_FALSE(unknown.AcceptsByteRanges());
    EXPECT_FALSE(unknown.IsChunked());

    CHTTPResponse const open = parse({ "Content-Range: bytes 5-9/*" });
    EXPECT_TRUE(open.HasRange());
    EXPECT_FALSE(open.HasTotalLength());

    // Numbers must fit 32 bits and use up the whole value: 4294967296 is one past the largest, and
    // "12abc" is refused rather than read as 12. A range whose last byte lies before its first, as
    // in 9-2, is refused as well.
    HeaderCase const failing[] = {
        { "Content-Length:", -4 },
        { "Content-Length: x", -4 },
        { "Content-Length: 12abc", -4 },
        { "Content-Length: 4294967296", -4 },
        { "Connection:", -4 },
        { "Connection: upgrade", -4 },
        { "Transfer-Encoding:  ", -4 },
        { "Accept-Ranges:", -4 },
        { "Content-Range: 1-2/3", -4 },
        { "Content-Range: bytes 1-2", -4 },
        { "Content-Range: bytes 1-/3", -4 },
        { "Content-Range: bytes 9-2/30", -4 },
        { "Content-Range: bytes 1-2/3x", -4 },
        { "Content-Range: bytes 1-99999999999/3", -4 },
    };
    for (auto const& c : failing) {
        CHTTPResponse response;
        ASSERT_EQ(response.ParseLine("HTTP/1.1 200 OK"), 0);
        EXPECT_EQ(response.ParseLine(c.line), c.result) << c.line;
    }
}

TEST(HTTPHeaderReader, TakesLongLinesAndStopsAtTheEmptyLine)
{
    // The cookie line is 4012 characters long, so it spans many pieces at the small step sizes and
    // has to be carried over between Feed calls.
    std::string const cookie = "Set-Cookie: " + std::string(4000, 'c');
    std::string const header = "HTTP/1.1 200 OK\r\n" + cookie + "\r\nContent-Length: 3\r\n\r\nabc";
    // Fed in every split, the header ends at the same byte.
    for (size_t step : { size_t(1), size_t(7), header.size() }) {
        CHTTPResponse response;
        CHTTPHeaderReader reader(response);
        size_t offset = 0;
        while (offset < header.size() && !reader.IsDone()) {
            size_t consumed = 0;
            size_t const size = std::min(step, header.size() - offset);
            ASSERT_EQ(reader.Feed(header.data() + offset, size, consumed), 0);
            offset += consumed;
            // A short count means the header ended inside this piece. With step 7 the header is
            // 4052 bytes, so the piece starting at 4046 holds six header bytes and the "a" of the
            // body; consumed is 6 and offset stops at "abc".
            if (consumed < size)
                break;
        }
        EXPECT_TRUE(reader.IsDone());
        EXPECT_EQ(header.substr(offset), "abc") << step;
        EXPECT_EQ(response.ContentLength(), 3u);
    }
}

TEST(HTTPHeaderReader, RefusesOversizedAndBrokenHeaders)
{
    ox::log::CaptureSink sink;
    std::string const line = "X-Big: " + std::string(1000, 'b') + "\r\n";
    std::string huge = "HTTP/1.1 200 OK\r\n";
    // Grows just past the limit in lines of 1009 bytes and never adds the empty line, so size is
    // what makes the reader fail.
    while (huge.size() <= CHTTPHeaderReader::MaxHeaderSize)
        huge += line;
    std::string const cases[]
        = { huge, "\r\nHTTP/1.1 200 OK\r\n\r\n", "HTTP/1.1 200 OK\r\nConnection: maybe\r\n\r\n", "NOT-HTTP\r\n\r\n" };
    for (auto const& text : cases) {
        CHTTPResponse response;
        CHTTPHeaderReader reader(response);
        size_t consumed = 0;
        EXPECT_EQ(reader.Feed(text.data(), text.size(), consumed), -4);
        EXPECT_FALSE(reader.IsDone());
        // An error is final for a reader: even a plain line end afterwards returns -4, so a new
        // attempt needs a new reader.
        EXPECT_EQ(reader.Feed("\r\n", 2, consumed), -4) << "fails sticky";
    }
}

// Runs `input` through a decoder in pieces of `step` bytes.
struct Decoded {
    // Holds the code of the last Feed, or that of Finish when the input ran out before the decoder
    // was done.
    int32_t result { 0 };
    std::string body;
    // Counts only bytes the decoder took, so input.substr(used) is whatever follows the body.
    size_t used { 0 };
    bool done { false };
};

// The decoder comes in by value, so its progress through the body belongs to this one run.
Decoded Decode(CHTTPBodyDecoder decoder, std::string const& input, size_t step)
{
    Decoded out;
    auto const write = [&](char const* data, size_t size) {
        out.body.append(data, size);
        return true;
    };
    // A piece may be taken only partly, so the next one starts at the consumed count and not at
    // the step size. In Length mode with 3 bytes expected, "12345" in steps of 2 gives "12", then
    // "3", and leaves "45" unread.
    while (out.used < input.size() && !decoder.IsDone()) {
        size_t consumed = 0;
        size_t const size = std::min(step, input.size() - out.used);
        out.result = decoder.Feed(input.data() + out.used, size, consumed, write);
        out.used += consumed;
        if (out.result != 0)
            break;
    }
    out.done = decoder.IsDone();
    // Running out of input is an error only in some modes: Finish returns -5 for an incomplete
    // chunked or Length body, but 0 for UntilClose, where the end of input is the end of the body.
    if (out.result == 0 && !out.done)
        out.result = decoder.Finish();
    return out;
}

TEST(HTTPBodyDecoder, DecodesChunkedBodiesWithExtensionsAndTrailers)
{
    // Chunk sizes are hexadecimal, so "A" announces the ten letters a to j. Extensions after a
    // semicolon, leading zeros, blanks after the size and a bare line feed are tolerated. Trailer
    // lines are consumed up to the empty line and kept out of the body, leaving "NEXT" untouched.
    std::string const input = "5;name=value\r\nhello\r\n"
                              "00000007 \r\n, world\r\n"
                              "A\nabcdefghij\n"
                              "0; last\r\n"
                              "X-Trailer: 1\r\n"
                              "X-Other: 2\r\n"
                              "\r\n"
                              "NEXT";
    for (size_t step : { size_t(1), size_t(3), input.size() }) {
        Decoded const out = Decode(CHTTPBodyDecoder(CHTTPBodyDecoder::Mode::Chunked, 0), input, step);
        EXPECT_EQ(out.result, 0) << step;
        EXPECT_TRUE(out.done);
        EXPECT_EQ(out.body, "hello, worldabcdefghij");
        EXPECT_EQ(input.substr(out.used), "NEXT");
    }
}

TEST(HTTPBodyDecoder, RefusesBrokenChunksAndEarlyEnds)
{
    ox::log::CaptureSink sink;
    using Mode = CHTTPBodyDecoder::Mode;
    // The body is checked for failures too, because data reaches the writer before the error
    // shows: "3\r\nabcX" delivers "abc" and then fails on the X where a line end is due.
    struct Case {
        Mode mode;
        uint32_t length;
        char const* input;
        int32_t result;
        char const* body;
    } const cases[] = {
        { Mode::Chunked, 0, "x\r\n", -4, "" },
        { Mode::Chunked, 0, ";ext\r\n", -4, "" },
        { Mode::Chunked, 0, "100000000\r\n", -4, "" }, // beyond 32 bits
        { Mode::Chunked, 0, "ffffffffffffffffffffffff1\r\n", -4, "" }, // would wrap 64 bits
        { Mode::Chunked, 0, "3\r\nabcX", -4, "abc" },
        { Mode::Chunked, 0, "3\r\nab", -5, "ab" },
        { Mode::Chunked, 0, "3\r\nabc\r\n0\r\nTrailer: x", -5, "abc" },
        { Mode::Length, 10, "12345", -5, "12345" },
        { Mode::Length, 3, "12345", 0, "123" },
        { Mode::Length, 0, "", 0, "" },
        { Mode::UntilClose, 0, "all of it", 0, "all of it" },
        { Mode::UntilClose, 0, "", 0, "" },
    };
    for (auto const& c : cases) {
        Decoded const out = Decode(CHTTPBodyDecoder(c.mode, c.length), c.input, 2);
        EXPECT_EQ(out.result, c.result) << c.input;
        EXPECT_EQ(out.body, c.body) << c.input;
    }

    CHTTPBodyDecoder decoder(Mode::Length, 4);
    size_t consumed = 0;
    // A writer returning false stops decoding with -8, which keeps a local write failure distinct
    // from the protocol errors.
    EXPECT_EQ(decoder.Feed("ab", 2, consumed, [](char const*, size_t) { return false; }), -8);
}

} // namespace
