#pragma once

#include <cstdint>

// A queued database error: a code and the message that callers log. The
// practice database never queues one; back-office databases do.
struct c2dbError {
    int32_t m_code { 0 };
    char m_message[1024] {}; // NUL-terminated
};
