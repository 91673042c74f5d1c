#pragma once

#include "common/business/freegames/requestbackoff.h"
#include "common/business/notewire/notewire.h"
#include "common/business/notewire/notewireinterface.h"
#include "common/business/notewire/notewirelibrary.h"
#include "common/task/task.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/thread/thread.h"
#include "timer/alarm/repeatabletimer.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace common {

// The player's message inbox. Fetches the messaging account from the
// application server, logs in through the messaging library on a connection
// thread of its own, keeps the received messages (stored scrambled under
// "messages/<customer id>/"), shows urgent ones at once and answers the
// inbox view's requests on the bus. Everything but the login attempts runs
// on the main thread; the library's callbacks only post bus messages.
class NotewireBusiness : public CThread, public INotewireEventListener, public Task {
public:
    static NotewireBusiness& Instance();
    NotewireBusiness();
    ~NotewireBusiness() override;

    // Loads the library and starts driving it; true (also without a
    // library, when the inbox just stays empty).
    bool Init() override;
    bool Connect(std::string server, int port, bool crypt, std::string domain);
    // Reads the stored inbox afresh; false before Connect named the folder.
    bool LoadStoredMessages();
    // Parses a message and, unless it expired, shows or lists it (storing it
    // with `save`). Null when it was refused. A listed message stays valid
    // until it leaves the list; a high or critical one, never listed, until
    // the next call.
    Notewire* SaveMessage(std::string xml, bool save);
    std::vector<std::unique_ptr<Notewire>>& GetMessageList() { return m_messages; }
    Notewire* GetStoredMessage(int id);
    void GetMessageCount(int& unread, int& total) const;
    void DeleteMessage(int id);
    [[nodiscard]] int64_t GetServerTime();
    [[nodiscard]] static int64_t ConvertDateString(std::string text);
    // Writes the content to "message.html" in the messages folder and gives
    // its "file://" URL; empty when it could not be written.
    std::string SaveTemporaryFile(std::string content);

    // INotewireEventListener, on the library's thread.
    void NW_MessageReceived(std::string const& message) override;
    void NW_Disconnected(int const& code, std::string const& reason) override;

    // The connection thread: one login attempt per call.
    bool ThreadCallback() override;

    [[nodiscard]] int GetAttempts() const { return m_attempts; }
    [[nodiscard]] std::string const& GetMessagesFolder() const { return m_folder; }

private:
    // The same; `listedIds` holds at least the ids in the list, so that a new
    // id is appended without a walk through the whole list.
    Notewire* SaveMessage(std::string const& xml, bool save, std::unordered_set<int>* listedIds);
    bool ConnectToServer();
    bool GetAccountDetails();
    bool SetMessageStatus(int id, bool read);
    void HandleGetAccountDetailsMessage();
    void HandleSetMessageStatusMessage();
    void TickDLL();
    void ParseNewMessage(std::list<std::string> const& arguments);
    void OnDisconnect(std::list<std::string> const& arguments);
    void OnServerClockServerTime(std::list<std::string> const& arguments);
    void OnMarkMessageAsRead(std::list<std::string> const& arguments);
    void OnRequestMessage(std::list<std::string> const& arguments);
    void OnRequestMessageList(std::list<std::string> const& arguments);
    void OnNotewireConnect(std::list<std::string> const& arguments);
    void SortMessages();
    void RemoveOldMessages();
    bool SaveFile(Notewire const& message);
    void PostStatusUpdate(bool arrived);
    void RequestFailed(char const* service);
    [[nodiscard]] std::string FileKey() const;
    // Sleeps on the clock that the timers use, waking early when stopped.
    void Pause(uint32_t ms);

    // Guards the account and server settings, which the connection thread
    // reads at every attempt.
    mutable std::mutex m_loginMutex;
    std::string m_accountName;
    std::string m_accountPassword;
    std::string m_folder;
    std::vector<std::unique_ptr<Notewire>> m_messages;
    // The last high or critical message handed out by SaveMessage.
    std::unique_ptr<Notewire> m_shown;
    NotewireLibrary m_library;
    std::string m_server;
    int m_port { 0 };
    bool m_crypt { true };
    uint32_t m_serverTime { 0 };
    int64_t m_localTimeAtServerTime { 0 };
    timer::RepeatableTimer m_accountTimer;
    timer::RepeatableTimer m_statusTimer;
    timer::RepeatableTimer m_tickTimer;
    std::unique_ptr<msgcoord::SubscriptionHookup<NotewireBusiness>> m_subscriptions;
    std::atomic<int> m_attempts { 0 };
    int m_attemptLimit { 5 };
    // A failed request is asked again after a back-off, not polled.
    RequestBackOff m_accountBackOff;
    RequestBackOff m_statusBackOff;
    bool m_accountPending { false };
    bool m_statusPending { false };
    int m_statusId { 0 };
    bool m_statusRead { false };
};

} // namespace common
