/*
 * Gives database tests a started connection and short helpers for users, cash and tables. The
 * helpers fill in the long argument lists of the connection's calls, so a test names only what it
 * checks. A fixture that overrides SetUp or TearDown has to call the base one as well.
 */
#pragma once

#include "db/conn/dbconn.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/testing/tempfolder.h"

#include <cstring>
#include <string>

// A started practice connection over files in a temporary folder (relocated
// into its "relocated" subfolder, as the file layer does), with the log
// captured.
class PracticeDb : public TempFolder {
public:
    void SetUp() override
    {
        // The folder has to be ready before Init, which works on the files in it.
        TempFolder::SetUp();
        ASSERT_EQ(m_db.Init(), 1);
    }

    std::string File(char const* name) const { return Relocated(name); }

    static c2dbUser NewUser(char const* name, char const* password = "secret")
    {
        c2dbUser user;
        // strncpy may leave out the NUL, but the last byte is already zero from the initializer,
        // so a long name is cut to 80 characters.
        std::strncpy(user.m_userName, name, sizeof user.m_userName - 1);
        std::strncpy(user.m_password, password, sizeof user.m_password - 1);
        return user;
    }

    // Creates a user and returns its id (0 on failure).
    uint32_t Create(char const* name, char const* password = "secret")
    {
        c2dbUser user = NewUser(name, password);
        uint32_t unused = 0;
        // Starts as a failure, so a call that leaves it alone does not pass for success.
        int32_t result = -1;
        if (m_db.CreateUser(&user, unused, "", "", "", "", "", "", "", result) != 1 || result != 1)
            return 0;
        return user.m_id;
    }

    xmoney Cash(uint32_t id)
    {
        // -1 comes back when the call sets no cash, which keeps a failed look-up apart from an
        // empty balance.
        xmoney cash(-1);
        int32_t result = 0;
        m_db.GetUserCash(id, cash, result);
        return cash;
    }

    int32_t Inc(uint32_t id, xmoney const& amount, int32_t& result)
    {
        return m_db.IncUserCash(id, 0, 0, amount, 0, result, nullptr, nullptr, nullptr, "", false, false);
    }
    int32_t Dec(uint32_t id, xmoney const& amount, int32_t& result)
    {
        return m_db.DecUserCash(id, 0, 0, amount, 0, result, nullptr, nullptr, nullptr, 0, "", false);
    }

    static c2dbTable NewTable(int32_t tableId, uint32_t owner, int32_t gameId = 77)
    {
        c2dbTable table;
        table.m_gameLink = CGameLink(tableId, gameId, TABLE_TYPE_PLAYABLE_FIRST, 3);
        table.m_owner = owner;
        // The last parameter and the text get recognizable values, so a test can tell whether they
        // were kept.
        table.m_parameters[6] = 0xA5A5A5A5u;
        std::strcpy(table.m_text, "kept");
        return table;
    }

    // Declared before the connection, so it is built first and outlives it.
    ox::log::CaptureSink m_log;
    CDBConn m_db;
};
