#pragma once

#include "groundwork/frame/timer.h"

#include <deque>
#include <string>

class CScrollText;

// A queue of messages that a scrolling text shows one after another: the
// next starts once the one before has stopped scrolling. Not copied: the
// object's timer is registered by address.
class CScrollHandler : public CTimer {
public:
    CScrollHandler() = default;
    ~CScrollHandler() override = default;
    CScrollHandler(CScrollHandler const&) = delete;
    CScrollHandler& operator=(CScrollHandler const&) = delete;

    void TimerHandler(uint32_t interval, uint32_t index, bool last) override;

    // Keeps the text (which must outlive this object or its Exit) and looks
    // every 100 ms whether the shown message has ended.
    void Init(CScrollText* text);
    // Queues a copy of the message (ended by the character 7); the first of
    // the queue starts scrolling at once.
    void AddMessage(char const* text);
    void Flush();
    // Flushes and stops looking.
    void Exit();
    [[nodiscard]] size_t GetQueued() const { return m_messages.size(); }

private:
    void ShowFirst();

    CScrollText* m_text { nullptr };
    std::deque<std::string> m_messages;
};
