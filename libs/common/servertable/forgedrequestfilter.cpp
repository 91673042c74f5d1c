/*
 * Parses a packet once, takes out the requests that do not fit the sender, and writes the text
 * back into the caller's buffer only if something was removed. A first pass judges the requests
 * whose id stands in an item of its own, a second pass those that carry the number in their own
 * values. Only items of the main chunk are looked at.
 */
#include "common/servertable/forgedrequestfilter.h"

#include "common/table/tableprotocol.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"

#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace {
ox::log::Log const log("game.general.servertablebase");

namespace tp = tableprotocol;

bool Is(char const* keyword, char const* name) { return keyword && strcasecmp(keyword, name) == 0; }

// Whether every item `idName` of the main chunk names the sender; a value
// that does not read names nobody.
bool IdsAreSender(CKCBL& document, char const* idName, uint32_t sender)
{
    document.FirstItem();
    while (document.ItemExists()) {
        int32_t id = 0;
        if (Is(document.GetKeyword(), idName) && (!document.GetLong(0, &id) || static_cast<uint32_t>(id) != sender))
            return false;
        if (!document.NextItem(0))
            break;
    }
    return true;
}

// Removes the main chunk's items named `names`; the count removed.
int32_t KillItems(CKCBL& document, std::initializer_list<char const*> names)
{
    int32_t removed = 0;
    document.FirstItem();
    while (document.ItemExists()) {
        bool match = false;
        for (char const* name : names)
            match = match || Is(document.GetKeyword(), name);
        if (match) {
            // A removal is followed by a new look at the current position, not by NextItem:
            // stepping on as well would pass over an item unseen.
            document.KillItem();
            ++removed;
            continue;
        }
        if (!document.NextItem(0))
            break;
    }
    return removed;
}

bool Has(CKCBL& document, char const* name)
{
    document.FirstItem();
    while (document.ItemExists()) {
        if (Is(document.GetKeyword(), name))
            return true;
        if (!document.NextItem(0))
            break;
    }
    return false;
}
} // namespace

PacketFilterResult RemoveForgedRequests(char* data, uint32_t length, RequestSender const& sender)
{
    // Import and Export take a signed length, so a larger value would turn negative in the casts
    // below.
    if (!data || length > static_cast<uint32_t>(INT32_MAX))
        return PacketFilterResult::Drop;
    CKCBL document;
    if (!document.Import(data, static_cast<int32_t>(length)))
        return PacketFilterResult::Drop;
    document.RestartMode(0);
    document.MainChunk();
    int32_t removed = 0;

    struct IdRequest {
        char const* request;
        char const* id;
    } const idRequests[] = { { tp::kRequestReconnect, tp::kId }, { tp::kRequestTimeDiff, tp::kId },
        { tp::kPresentationDone, tp::kUserId } };
    for (IdRequest const& rule : idRequests) {
        // Each helper rewinds to the first item itself, so they can be called in a row without
        // minding where the last one stopped.
        if (!Has(document, rule.request) || IdsAreSender(document, rule.id, sender.m_user))
            continue;
        log.Error("RecvPacketCallback: %s for another user from user %u removed", rule.request,
            static_cast<unsigned>(sender.m_user));
        // The id items go together with the request they belong to. For sender 7, a
        // RequestReconnect with Id 9 loses both items, which adds 2 to the count.
        removed += KillItems(document, { rule.request, rule.id });
    }

    // An answer counts only from the owner, about the request he was shown.
    document.FirstItem();
    while (document.ItemExists()) {
        char const* keyword = document.GetKeyword();
        bool forged = false;
        if (Is(keyword, tp::kRequestAnswer)) {
            int32_t request = 0;
            // With owner 7 and pending request 12, only user 7 answering 12 passes. The tests for
            // 0 keep an answer of 0 from matching a table where nothing is pending.
            forged = sender.m_owner == 0 || sender.m_user != sender.m_owner || sender.m_pendingRequest == 0
                || !document.GetLong(0, &request) || static_cast<uint32_t>(request) != sender.m_pendingRequest;
        } else if (Is(keyword, tp::kPlayerHistory)) {
            int32_t customer = 0;
            forged = !document.GetLong(1, &customer) || static_cast<uint32_t>(customer) != sender.m_user;
        }
        if (forged) {
            log.Error("RecvPacketCallback: %s from user %u removed", keyword, static_cast<unsigned>(sender.m_user));
            document.KillItem();
            ++removed;
            continue;
        }
        if (!document.NextItem(0))
            break;
    }

    if (removed == 0)
        return PacketFilterResult::Unchanged;
    document.MainChunk();
    // A packet emptied by the removals is dropped, not passed on as an empty document.
    if (!document.FirstItem() && !document.ItemExists())
        return PacketFilterResult::Drop;
    int32_t written = 0;
    if (!document.Export(data, static_cast<int32_t>(length), &written, 0))
        return PacketFilterResult::Drop;
    // Clears what is left of the old text behind the shorter one. When 80 of 100 bytes are
    // written, the last 20 become zero; the caller's length stays 100.
    std::memset(data + written, 0, length - static_cast<uint32_t>(written));
    return PacketFilterResult::Filtered;
}
