#pragma once

#include "groundwork/core/tick.h"
#include "wirelink/comm/commremoteclient.h"

#include <cstdint>
#include <string>

class CServerTableBase;

// One user process connected to a listening server table. It is nobody's
// until its first "ClientID"; the connection's hooks get the record, and
// through it the table.
struct UserProcessConnection {
    explicit UserProcessConnection(CServerTableBase* table)
        : m_table(table)
    {
    }
    UserProcessConnection(UserProcessConnection const&) = delete;
    UserProcessConnection& operator=(UserProcessConnection const&) = delete;

    CServerTableBase* m_table; // the owner of the record
    CCommRemoteClient m_connection;
    uint32_t m_user { 0 };
    std::string m_userName;
    uint32_t m_number1 { 0 }; // stored from the identification, not used
    uint32_t m_number2 { 0 };
    uint32_t m_timeOut { 0 }; // ms of silence the process asked for
    Tick m_lastReceive { true };
};
