/*
 * Plays queued messages one at a time through a scrolling text; the message on show stays at the
 * front of the queue until a timer look finds the text at rest.
 */
#include "common/widgets/scrollhandler.h"

#include "groundwork/gui/scrolltext.h"

namespace {
constexpr uint32_t kLookInterval = 100;
constexpr uint32_t kStepDelay = 20;
} // namespace

void CScrollHandler::Init(CScrollText* text)
{
    m_text = text;
    AddTimer(kLookInterval);
}

void CScrollHandler::AddMessage(char const* text)
{
    if (!m_text || !text)
        return;
    m_messages.push_back(std::string(text) + '\x07');
    // A message that enters an empty queue must be started here, since TimerHandler only starts
    // the one behind the front it removes.
    if (m_messages.size() == 1)
        ShowFirst();
}

void CScrollHandler::ShowFirst()
{
    m_text->SetText(m_messages.front());
    m_text->Start(kStepDelay);
}

void CScrollHandler::TimerHandler(uint32_t, uint32_t, bool)
{
    if (!m_text || m_text->IsScrolling() || m_messages.empty())
        return;
    m_messages.pop_front();
    if (!m_messages.empty())
        ShowFirst();
}

void CScrollHandler::Flush() { m_messages.clear(); }

void CScrollHandler::Exit()
{
    Flush();
    RemoveAllTimers();
}
