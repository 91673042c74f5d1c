/*
 * Filters a player's chat in both directions between the game's window and the chat connection. An
 * outgoing line passes the ignore switch first and the ban second, and a line held back puts a
 * notice in the window instead. Incoming commands arrive through the Received callbacks while
 * Ticker runs, where they change the ban state or go on to the window. Without a window the same
 * checks hold, but nothing is shown.
 */
#include "common/tablechat/tablechatclient.h"

#include "common/tablechat/itablechatclient.h"

#include <algorithm>
#include <cstring>

namespace {

// A line the server made carries a colour tag with a number other than 0.
bool IsServerLine(char const* line)
{
    // Looks at the first tag only: "<C>0</C>" and a line without a tag count as player lines,
    // "<C>07</C>" as a server line because of the 7.
    char const* tag = std::strstr(line, "<C>");
    if (!tag)
        return false;
    char const* digits = tag + 3;
    if (*digits < '0' || *digits > '9')
        return false;
    for (; *digits >= '0' && *digits <= '9'; ++digits)
        if (*digits != '0')
            return true;
    return false;
}

} // namespace

CTableChatClient::CTableChatClient() { m_banStart.Update(); }

CTableChatClient::~CTableChatClient() { Exit(); }

int CTableChatClient::Init(uint32_t nodeId, int32_t playerId, ITableChatClient* window)
{
    m_window = window;
    m_playerId = playerId;
    return m_connection.Init(nodeId, playerId, this) > 0 ? 1 : 0;
}

int CTableChatClient::Ticker() { return m_connection.Ticker() > 0 ? 1 : 0; }

void CTableChatClient::Exit() { m_connection.Exit(); }

int CTableChatClient::SendText(char const* text)
{
    if (m_ignore) {
        if (m_window)
            m_window->ShowChatLine(m_ignoreText.c_str());
        return 1;
    }
    if (m_banLength == 0)
        return m_connection.SendChatLineToServer(m_playerId, text);
    if (m_banLength == kPermanentBan) {
        if (m_window)
            m_window->ShowChatLine(m_permanentBanText.c_str());
        return 1;
    }
    // A temporary ban is cleared by the first send after it has run out; until that send
    // GetBanLength still returns the old length.
    if (m_banStart.Elapsed() > m_banLength) {
        m_banLength = 0;
        return m_connection.SendChatLineToServer(m_playerId, text);
    }
    if (m_window)
        m_window->ShowChatLine(m_temporaryBanText.c_str());
    return 1;
}

void CTableChatClient::ReceivedChatLine(char const* line)
{
    if (!m_window || !line)
        return;
    if (!m_ignore || IsServerLine(line))
        m_window->ShowChatLine(line);
}

// A ban of many seconds stays just below the permanent mark rather than
// wrapping round to a short one; a negative length other than -1 is none.
void CTableChatClient::ReceivedBanTime(int32_t seconds)
{
    // Multiplied in 64 bits: 30 gives 30000 ms, while 5000000 gives 5000000000 and is held at
    // 4294967294.
    if (seconds == -1)
        m_banLength = kPermanentBan;
    else
        m_banLength = static_cast<uint32_t>(std::clamp<int64_t>(int64_t { seconds } * 1000, 0, kPermanentBan - 1));
    // The ban runs from the arrival of this message, so a repeated one starts the wait again.
    m_banStart.Update();
}

void CTableChatClient::ReceivedFlood(int32_t number)
{
    if (m_window)
        m_window->ShowChatBlocked(0, number);
}

void CTableChatClient::ReceivedSilence(int32_t number)
{
    if (m_window)
        m_window->ShowChatBlocked(1, number);
}

void CTableChatClient::ReceivedNotSeated()
{
    if (m_window)
        m_window->ShowNotSeated();
}
