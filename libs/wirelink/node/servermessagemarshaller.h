#pragma once

#include "wirelink/node/servermessage.h"

#include <cstddef>
#include <cstdint>

// Turns a ServerMessage into one line of text and back:
// "Msg", character 1, then title, message, action and the six numbers (each
// in decimal followed by the letter l), every field closed by character 1.
// Texts holding character 1 cannot be carried.
class ServerMessageMarshaller {
public:
    // The buffer, with the terminating zero.
    static constexpr size_t kBufferSize = 1054;

    // `message` must outlive the marshaller.
    explicit ServerMessageMarshaller(ServerMessage& message);
    ServerMessageMarshaller(ServerMessageMarshaller const&) = delete;
    // Copies the other's message content into this one's bound message, and
    // the buffer with its parse positions.
    ServerMessageMarshaller& operator=(ServerMessageMarshaller const& other);
    ~ServerMessageMarshaller() = default;

    // The text form of the bound message, cut to the buffer. Valid until the
    // next Marshall or Unmarshall.
    char const* Marshall();
    // Fills the bound message (all but its id) from a text form. False with
    // one error line on a null or too long text, a wrong header or a missing
    // separator; the fields read before the failing one stay changed.
    bool Unmarshall(char const* text);

private:
    // The next field, ended in place; null when its separator is missing.
    char* ParseBegin();
    char* ParseNext();

    ServerMessage& m_message;
    size_t m_parsePosition { 0 };
    size_t m_parseEnd { 0 };
    char m_buffer[kBufferSize] {};
};
