#pragma once

#include "common/bridge/outsidemessagefilter.h"
#include "groundwork/frame/timer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace msgcoord {
class Message;
template<typename T> class SubscriptionHookup;
} // namespace msgcoord

namespace platform {
class NamedSemaphore;
class SharedBlock;
} // namespace platform

namespace common {

// Bridges the message bus to one other local process through two shared
// blocks of kBlockSize bytes and two semaphores used as events. Incoming
// block "CasinoExternalMessages": one NUL-ended text from the other process,
// whose first byte this side clears when it has taken it; it signals
// "ClientFinishedWritingExternalEvent". Outgoing block
// "CasinoExternalMessagesOut": the current message (512 bytes), the value 3
// at 512, its time "hh:mm:ss" at 516, nine backlog texts of 512 bytes from
// 527 and their times of 11 bytes from 5135; this side signals
// "ServerFinishedWritingExternalEvent" and the reader clears the current
// message's first byte. Texts are the name, then each argument behind a
// space; incoming arguments write spaces as "___".
//
// Only messages of the incoming allow-list become bus messages (and never a
// forbidden one); only those of the outgoing allow-list are copied out. Both
// lists come from the main configuration and are empty unless it names them.
// Runs only while the marker file kMarkerFile is in the program folder.
// Main thread only.
class ExternalMessages : public CTimer {
public:
    static constexpr size_t kBlockSize = 5236;
    static constexpr size_t kTextSize = 512;
    static constexpr size_t kTimeSize = 11;
    static constexpr size_t kBacklogSlots = 9;
    static constexpr size_t kValueOffset = 512;
    static constexpr size_t kTimeOffset = 516;
    static constexpr size_t kBacklogOffset = 527;
    static constexpr size_t kBacklogTimeOffset = 5135;
    static constexpr size_t kMaxQueued = 500;
    // The read timer: the event is tested without waiting, so the interval
    // is what bounds the delay of an incoming text.
    static constexpr uint32_t kReadInterval = 10;
    static constexpr uint32_t kKeepAliveInterval = 957;
    static constexpr char const* kIncomingBlock = "CasinoExternalMessages";
    static constexpr char const* kOutgoingBlock = "CasinoExternalMessagesOut";
    static constexpr char const* kClientEvent = "ClientFinishedWritingExternalEvent";
    static constexpr char const* kServerEvent = "ServerFinishedWritingExternalEvent";
    static constexpr char const* kMarkerFile = "extmessages.enable";

    static ExternalMessages& Instance();
    ExternalMessages();
    ~ExternalMessages() override;
    ExternalMessages(ExternalMessages const&) = delete;
    ExternalMessages& operator=(ExternalMessages const&) = delete;

    bool Init();
    void Exit();
    void TimerHandler(uint32_t interval, uint32_t index, bool last) override;

    [[nodiscard]] bool IsOpen() const { return m_open; }
    // Replace the lists of the configuration (before or after Init).
    void SetIncomingAllowed(std::set<std::string> names);
    void SetOutgoingAllowed(std::set<std::string> names);
    [[nodiscard]] size_t QueuedCount() const { return m_queue.size(); }
    // Appends `suffix` to the four shared names, so that tests running side
    // by side, or beside a real client, do not meet. Before Init.
    void SetNameSuffixForTesting(std::string suffix) { m_suffix = std::move(suffix); }

    // The text at the start of `block`: up to its first NUL, never past
    // `size` bytes.
    [[nodiscard]] static std::string ReadText(uint8_t const* block, size_t size);
    // Name and arguments of an incoming text (see the class comment).
    [[nodiscard]] static std::pair<std::string, std::list<std::string>> ParseText(std::string const& text);

private:
    struct Entry {
        std::string text;
        std::string time;
    };

    void CheckForMessages();
    void ParseAndSendMessage(std::string const& text);
    void SendOutMessages();
    void SendKeepAlive();
    void OnEvent(msgcoord::Message const& message);
    void OnAddIgnore(std::list<std::string> const& arguments);
    void OnCloseExtMess(std::list<std::string> const& arguments);
    void WriteSlot(size_t textOffset, size_t timeOffset, Entry const& entry);
    void Subscribe();
    [[nodiscard]] std::string Named(char const* name) const { return name + m_suffix; }

    std::unique_ptr<platform::NamedSemaphore> m_clientEvent;
    std::unique_ptr<platform::SharedBlock> m_incoming;
    std::unique_ptr<platform::NamedSemaphore> m_serverEvent;
    std::unique_ptr<platform::SharedBlock> m_outgoing;
    // What this side last wrote to the outgoing block.
    std::array<uint8_t, kBlockSize> m_out {};
    bool m_open { false };
    std::unique_ptr<msgcoord::SubscriptionHookup<ExternalMessages>> m_hookup;
    std::deque<Entry> m_queue;
    std::unordered_set<std::string> m_ignore;
    OutsideMessageFilter m_incomingFilter;
    OutsideMessageFilter m_outgoingFilter;
    bool m_incomingSet { false };
    bool m_outgoingSet { false };
    std::string m_suffix;
};

} // namespace common
