#pragma once

#include <cstdint>
#include <string>

// A user's wish to join a listening table, waiting for the owner's answer.
struct JoinRequest {
    uint32_t m_requester { 0 };
    std::string m_name;
    std::string m_reason;
};
