/*
 * Fills a table of prepared messages from a resource document and later posts those stored under
 * one id. ReadConfig resolves each sub-chunk's name to an id and passes the messages it builds to
 * AddMessage, which keeps them in file order. Dispatch only queues copies, so handlers run in a
 * later ProcessQueue and the table can be dispatched again.
 */
#include "groundwork/msgcoord/messagedispatcher.h"

#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/text/xstring.h"

namespace msgcoord {

bool MessageDispatcher::ReadConfig(CResData& resources, char const* chunkName)
{
    m_messages.clear();
    int32_t const restartMode = resources.GetRestartMode();
    if (!chunkName || !resources.EnterDataChunk()) {
        resources.MainChunk();
        resources.RestartMode(restartMode);
        return true;
    }
    // Searches end at the end of the chunk instead of wrapping round.
    resources.RestartMode(0);
    // The search no longer wraps, so it has to begin at the first item.
    resources.FirstItem();
    if (resources.FindSubChunk(chunkName) && resources.EnterChunk()) {
        for (bool more = resources.ItemExists() != 0; more; more = resources.NextItem(0) != 0) {
            if (resources.IsComment() || resources.ItemType() != 2)
                continue;
            int32_t id = 0;
            // EnterChunk is tested last, so a skipped item has entered nothing and ExitChunk below
            // stays paired.
            if (!resources.GetResId(resources.GetString(0), &id) || !resources.EnterChunk())
                continue;
            for (bool item = resources.ItemExists() != 0; item; item = resources.NextItem(0) != 0) {
                char const* keyword = resources.GetKeyword();
                char const* name = resources.GetString(0);
                if (resources.IsComment() || !keyword || xStricmp(keyword, "Message") != 0 || !name)
                    continue;
                Message message(name);
                // Value 0 is the name: with two strings the loop runs once, for i = 1.
                for (int32_t i = 1; i < resources.GetNumStrings(); ++i)
                    message.AddArgument(resources.GetString(i));
                AddMessage(id, message);
            }
            resources.ExitChunk();
        }
    }
    resources.RestartMode(restartMode);
    resources.MainChunk();
    return true;
}

void MessageDispatcher::AddMessage(int32_t id, Message const& message) { m_messages[id].push_back(message); }

bool MessageDispatcher::Dispatch(int32_t id) const
{
    // AddMessage never leaves an empty list, so a found id has at least one message.
    auto const found = m_messages.find(id);
    if (found == m_messages.end())
        return false;
    auto& coordinator = Coordinator::Instance();
    for (auto const& message : found->second)
        coordinator.SendAsync(message);
    return true;
}

} // namespace msgcoord
