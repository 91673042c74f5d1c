/*
 * Links the message bus with one other process by polling. Init opens the blocks and semaphores,
 * starts two timers and subscribes to the bus. On a timer tick, one incoming text at most is
 * copied out of its block, split, filtered and sent to the bus. Bus messages that pass the
 * outgoing filter wait in m_queue until a tick moves them through m_out, a local copy, into the
 * outgoing block. In both blocks a zero first byte means that the text there has been taken.
 */
#include "common/bridge/externalmessages.h"

#include "common/bridge/extmessages.h"
#include "common/config/configmainxrs.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "platform/file/programfolder.h"
#include "platform/ipc/namedsemaphore.h"
#include "platform/ipc/sharedblock.h"
#include "platform/system/walltime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

static ox::log::Log const log("common.externalmessages");

namespace common {

namespace {

std::string LocalTimeText()
{
    std::tm local { };
    if (!platform::ToLocalTime(static_cast<int64_t>(std::time(nullptr)), local))
        return "00:00:00";
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// The failure line of Init, naming what stood at a name that another user
// may have taken first.
bool Refused(char const* failure, platform::RefusedObject const& refused)
{
    if (refused.path.empty())
        return log.Error("%s", failure);
    return log.Error("%s: %s", failure, platform::DescribeRefusal(refused).c_str());
}

// The search resumes behind the character just written, so runs are consumed from the left: with
// "___" and a space, six underscores become two spaces and four become a space and one underscore.
void ReplaceAll(std::string& text, std::string_view from, char to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
        text.replace(at, from.size(), 1, to);
}

} // namespace

ExternalMessages& ExternalMessages::Instance()
{
    static ExternalMessages instance;
    return instance;
}

// The bridge's own AddIgnore message is ignored from the start, so it is not copied out even when
// the outgoing list names it.
ExternalMessages::ExternalMessages()
    : m_clientEvent(std::make_unique<platform::NamedSemaphore>())
    , m_incoming(std::make_unique<platform::SharedBlock>())
    , m_serverEvent(std::make_unique<platform::NamedSemaphore>())
    , m_outgoing(std::make_unique<platform::SharedBlock>())
    , m_ignore { messages::kExtMessagesAddIgnore }
{
}

ExternalMessages::~ExternalMessages() { Exit(); }

// Setting a list, even an empty one, also sets a flag that keeps Init from replacing it with the
// configuration's list.
void ExternalMessages::SetIncomingAllowed(std::set<std::string> names)
{
    m_incomingFilter.SetAllowed(std::move(names));
    m_incomingSet = true;
}

void ExternalMessages::SetOutgoingAllowed(std::set<std::string> names)
{
    m_outgoingFilter.SetAllowed(std::move(names));
    m_outgoingSet = true;
}

// A second call while open changes nothing, and a missing marker file gives false without a log
// line. Each later failure closes what was opened before it, because m_open is still false then
// and Exit would return at once.
bool ExternalMessages::Init()
{
    if (m_open)
        return true;
    std::string const marker = platform::ProgramFolder() + "/" + kMarkerFile;
    if (!xFileExists(marker.c_str()))
        return false;
    if (!m_incomingSet)
        m_incomingFilter.SetAllowed(ConfigMainXrs::Instance().GetExtMessagesAllowIn());
    if (!m_outgoingSet)
        m_outgoingFilter.SetAllowed(ConfigMainXrs::Instance().GetExtMessagesAllowOut());

    bool created = false;
    if (!m_incoming->Open(Named(kIncomingBlock).c_str(), kBlockSize, created))
        return Refused("Init: Unable to create the file mapping", m_incoming->Refused());
    // The names outlive a crash of either side: start from a clean state
    // rather than take a text or a signal left from an earlier run.
    uint8_t const zero = 0;
    // One byte is enough: ReadText stops at the first NUL, so whatever follows it is never seen.
    m_incoming->Write(0, &zero, 1);
    if (!m_clientEvent->Open(Named(kClientEvent).c_str())) {
        m_incoming->Close();
        return Refused("Init: Unable to create the client event", m_clientEvent->Refused());
    }
    m_clientEvent->Drain();
    // The timer starts before the outgoing half exists, so the failure paths below must remove it.
    // Until m_open is set, CheckForMessages does nothing.
    AddTimer(kReadInterval, true);

    if (!m_outgoing->Open(Named(kOutgoingBlock).c_str(), kBlockSize, created)) {
        RemoveAllTimers();
        m_clientEvent->Close();
        m_incoming->Close();
        return Refused("Init: Unable to create the file mapping", m_outgoing->Refused());
    }
    // The local copy must match the block. After an Exit it may still hold the old backlog, which
    // the next pass would otherwise send.
    m_out.fill(0);
    m_outgoing->Write(0, m_out.data(), kBlockSize);
    if (!m_serverEvent->Open(Named(kServerEvent).c_str())) {
        RemoveAllTimers();
        m_clientEvent->Close();
        m_incoming->Close();
        m_outgoing->Close();
        return Refused("Init: Unable to create the server event", m_serverEvent->Refused());
    }
    m_serverEvent->Drain();
    AddTimer(kKeepAliveInterval, true);

    Subscribe();
    m_open = true;
    return true;
}

void ExternalMessages::Subscribe()
{
    // Exit leaves the hookup in place, since it can itself be running inside one of the hookup's
    // callbacks. A later Init therefore finds it here and does not subscribe twice.
    if (m_hookup)
        return;
    m_hookup = std::make_unique<msgcoord::SubscriptionHookup<ExternalMessages>>(this);
    m_hookup->Sniff(&ExternalMessages::OnEvent);
    m_hookup->Subscribe(messages::kExtMessagesAddIgnore, &ExternalMessages::OnAddIgnore);
    m_hookup->Subscribe(messages::kExtMessagesCloseDown, &ExternalMessages::OnCloseExtMess);
}

void ExternalMessages::Exit()
{
    if (!m_open)
        return;
    // The timers go first, so that no tick works on closed blocks.
    RemoveTimer(kReadInterval);
    RemoveTimer(kKeepAliveInterval);
    m_clientEvent->Close();
    m_incoming->Close();
    m_serverEvent->Close();
    m_outgoing->Close();
    // Nothing else removes the names; a later run makes them afresh.
    platform::NamedSemaphore::Unlink(Named(kClientEvent).c_str());
    platform::SharedBlock::Unlink(Named(kIncomingBlock).c_str());
    platform::NamedSemaphore::Unlink(Named(kServerEvent).c_str());
    platform::SharedBlock::Unlink(Named(kOutgoingBlock).c_str());
    m_open = false;
}

// Both timers serve both directions. A keep-alive is queued after the sending step, so it leaves
// on a later tick, usually the next read tick.
void ExternalMessages::TimerHandler(uint32_t interval, uint32_t /*index*/, bool /*last*/)
{
    CheckForMessages();
    SendOutMessages();
    if (interval == kKeepAliveInterval)
        SendKeepAlive();
}

std::string ExternalMessages::ReadText(uint8_t const* block, size_t size)
{
    if (!block || size == 0)
        return {};
    auto const* const end = static_cast<uint8_t const*>(std::memchr(block, 0, size));
    size_t const length = end ? static_cast<size_t>(end - block) : size;
    return std::string(reinterpret_cast<char const*>(block), length);
}

// Cuts at single spaces: "Foo a___b c" gives the name "Foo" and the arguments "a b" and "c".
// Underscores in the name stay as they are. There is always at least one piece, so an empty text
// yields an empty name and no arguments.
std::pair<std::string, std::list<std::string>> ExternalMessages::ParseText(std::string const& text)
{
    std::list<std::string> pieces;
    std::string rest = text;
    // A space at the very start of the rest ends the splitting: "Foo  a b", with two spaces after
    // the name, gives the single argument " a b". A trailing space, as in "Foo ", gives one empty
    // argument.
    for (size_t space = rest.find(' '); space != std::string::npos && space > 0; space = rest.find(' ')) {
        pieces.push_back(rest.substr(0, space));
        rest.erase(0, space + 1);
    }
    pieces.push_back(std::move(rest));
    std::pair<std::string, std::list<std::string>> result;
    result.first = std::move(pieces.front());
    pieces.pop_front();
    for (std::string& piece : pieces)
        ReplaceAll(piece, "___", ' ');
    result.second = std::move(pieces);
    return result;
}

void ExternalMessages::CheckForMessages()
{
    if (!m_open || !m_clientEvent->TryTake())
        return;
    // The text is copied before the first byte is cleared, because after that the other process
    // may write its next text over it.
    uint8_t block[kBlockSize];
    size_t const got = m_incoming->Read(0, block, kBlockSize);
    std::string const text = ReadText(block, got);
    if (got < kBlockSize) {
        log.Warning("CheckForMessages: The block %s was cut short by another process: made whole again",
            Named(kIncomingBlock).c_str());
        m_incoming->Restore();
    }
    uint8_t const zero = 0;
    m_incoming->Write(0, &zero, 1);
    ParseAndSendMessage(text);
}

// A forbidden name is logged as such even when it is also missing from the allow-list. The name
// comes from outside, so it reaches the log only through LoggableName.
void ExternalMessages::ParseAndSendMessage(std::string const& text)
{
    auto [name, arguments] = ParseText(text);
    if (!m_incomingFilter.Accepts(name)) {
        log.Warning("ParseAndSendMessage: Dropped message '%s' from the other process: %s",
            LoggableName(name).c_str(), IsForbiddenOutsideMessage(name) ? "never accepted from outside" : "not allowed");
        return;
    }
    msgcoord::Message message(name);
    message.AddArgumentList(arguments);
    message.SetOrigin(msgcoord::Message::Origin::Outside);
    msgcoord::Coordinator::Instance().SendAsync(std::move(message));
}

// Runs for sniffed bus messages and only queues, leaving the block to the timer. Beyond kMaxQueued
// the oldest entry is dropped, so the newest 500 remain.
void ExternalMessages::OnEvent(msgcoord::Message const& message)
{
    if (m_ignore.count(message.Name()) != 0 || !m_outgoingFilter.Accepts(message.Name()))
        return;
    m_queue.push_back(Entry { message.ToString(), LocalTimeText() });
    if (m_queue.size() > kMaxQueued)
        m_queue.pop_front();
}

void ExternalMessages::OnAddIgnore(std::list<std::string> const& arguments)
{
    for (std::string const& name : arguments)
        m_ignore.insert(name);
}

void ExternalMessages::OnCloseExtMess(std::list<std::string> const& /*arguments*/) { Exit(); }

// Any waiting entry already shows that this side is alive, so a keep-alive is added only to an
// empty queue. It bypasses the outgoing filter.
void ExternalMessages::SendKeepAlive()
{
    if (m_queue.empty())
        m_queue.push_back(Entry { "keepAlive", "00:00:00" });
}

// Cuts the text to 511 bytes and the time to 10, leaving room for the NUL: a text of 600 bytes
// loses its last 89. Older bytes behind the NUL stay in the slot.
void ExternalMessages::WriteSlot(size_t textOffset, size_t timeOffset, Entry const& entry)
{
    uint8_t* const out = m_out.data();
    size_t const textLength = std::min(entry.text.size(), kTextSize - 1);
    std::memcpy(out + textOffset, entry.text.data(), textLength);
    out[textOffset + textLength] = 0;
    size_t const timeLength = std::min(entry.time.size(), kTimeSize - 1);
    std::memcpy(out + timeOffset, entry.time.data(), timeLength);
    out[timeOffset + timeLength] = 0;
}

// Publishes one current message per pass, and only after the reader has cleared the previous one.
// With 12 entries queued and no backlog, the first pass writes one as current and nine as backlog,
// leaving two. The next pass moves the first backlog text up and fills the freed slot with the
// eleventh entry.
void ExternalMessages::SendOutMessages()
{
    if (!m_outgoing->IsOpen())
        return;
    // This side alone writes the block but for the reader's clearing of the
    // current message's first byte: the block is kept here and only that
    // byte is read back.
    uint8_t* const out = m_out.data();
    // The last slot, 8, has its text at 527 + 8 * 512 = 4623 and its time at 5135 + 8 * 11 = 5223.
    // The times end at 5234, inside the 5236 bytes of the block.
    auto const backlogText = [](size_t slot) { return kBacklogOffset + kTextSize * slot; };
    auto const backlogTime = [](size_t slot) { return kBacklogTimeOffset + kTimeSize * slot; };
    // The backlog drains even when nothing new is queued: waiting for the
    // next queued entry held each of its texts back until a keep-alive came,
    // one a second.
    if (m_queue.empty() && out[backlogText(0)] == 0)
        return;
    // Reading the block's last byte shows whether it still has its full length. If not, this pass
    // only rewrites it and takes nothing from the queue.
    uint8_t last = 0;
    if (m_outgoing->Read(kBlockSize - 1, &last, 1) != 1) {
        log.Warning("SendOutMessages: The block %s was cut short by another process: written whole again",
            Named(kOutgoingBlock).c_str());
        m_outgoing->Write(0, out, kBlockSize);
        m_serverEvent->Signal();
        return;
    }
    uint8_t first = 0;
    // The reader has not taken the current message yet: signal again, but leave the block and the
    // queue as they are.
    if (m_outgoing->Read(0, &first, 1) == 1 && first != 0) {
        m_serverEvent->Signal();
        return;
    }
    out[0] = 0;
    if (out[backlogText(0)] == 0) {
        // The queue cannot be empty here: with no backlog either, the check at the top would have
        // returned.
        WriteSlot(0, kTimeOffset, m_queue.front());
        m_queue.pop_front();
        uint32_t const three = 3;
        std::memcpy(out + kValueOffset, &three, sizeof three);
        for (size_t slot = 0; slot < kBacklogSlots && !m_queue.empty(); ++slot) {
            WriteSlot(backlogText(slot), backlogTime(slot), m_queue.front());
            m_queue.pop_front();
        }
    } else {
        std::memcpy(out, out + backlogText(0), kTextSize);
        std::memcpy(out + kTimeOffset, out + backlogTime(0), kTimeSize);
        out[kTextSize - 1] = 0;
        out[kTimeOffset + kTimeSize - 1] = 0;
        // Source and destination overlap, hence memmove: slots 1 to 8 move down to 0 to 7. Slot 8
        // still holds its old text afterwards, so its first byte is cleared to mark it free and
        // avoid sending that text twice.
        std::memmove(out + backlogText(0), out + backlogText(1), kTextSize * (kBacklogSlots - 1));
        std::memmove(out + backlogTime(0), out + backlogTime(1), kTimeSize * (kBacklogSlots - 1));
        out[backlogText(kBacklogSlots - 1)] = 0;
        for (size_t slot = 0; slot < kBacklogSlots && !m_queue.empty(); ++slot) {
            if (out[backlogText(slot)] != 0)
                continue;
            WriteSlot(backlogText(slot), backlogTime(slot), m_queue.front());
            m_queue.pop_front();
        }
    }
    // The current message goes in last, so that a reader that looks before
    // the signal never finds it beside the backlog of the pass before.
    m_outgoing->Write(kTextSize, out + kTextSize, kBlockSize - kTextSize);
    m_outgoing->Write(0, out, kTextSize);
    m_serverEvent->Signal();
}

} // namespace common
