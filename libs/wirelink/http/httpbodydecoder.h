#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class CHTTPResponse;

// Turns the bytes behind a response header into the body: exactly
// Content-Length bytes, a chunked body decoded (extensions and trailers
// skipped, chunk sizes bounded to 32 bits), or, with neither, everything
// until the server closes.
class CHTTPBodyDecoder {
public:
    enum class Mode { Length, Chunked, UntilClose };

    // Gets body bytes; false when they cannot be kept.
    using Writer = std::function<bool(char const* data, size_t size)>;

    CHTTPBodyDecoder(Mode mode, uint32_t length);
    // The body kind the response announces (chunked wins over a length).
    static CHTTPBodyDecoder ForResponse(CHTTPResponse const& response);

    // Decodes from `data`, sets `consumed` to the bytes taken (bytes behind
    // the body's end are left) and hands body bytes to `write`. 0, -4 for
    // broken chunk framing, -8 when `write` failed. Fails sticky.
    int32_t Feed(char const* data, size_t size, size_t& consumed, Writer const& write);
    // The server closed the connection: 0 when the body is complete (a body
    // read until the close always is), else -5.
    int32_t Finish();

    bool IsDone() const { return m_state == State::Done; }
    Mode GetMode() const { return m_mode; }
    uint64_t BodyBytes() const { return m_bodyBytes; }

    // Longest chunk-size line, extension included, and longest trailer.
    static constexpr size_t MaxLineSize = 64 * 1024;

private:
    enum class State { Data, SizeDigits, SizeRest, DataEnd, DataEndLF, Trailer, TrailerLine, Done, Failed };

    int32_t Fail(char const* message);

    Mode m_mode;
    State m_state;
    uint64_t m_remaining { 0 };
    uint64_t m_bodyBytes { 0 };
    uint64_t m_chunkSize { 0 };
    size_t m_lineBytes { 0 };
    bool m_sawDigit { false };
};
