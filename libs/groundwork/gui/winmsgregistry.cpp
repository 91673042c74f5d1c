/*
 * Keeps the receivers of each message number in a sorted list of buckets and calls them when a
 * message arrives. Deliver walks a bucket while its receivers may change the registrations, so
 * m_depth counts the running deliveries. While it is above zero, removals only null their entry
 * and additions wait in m_waiting; Settle applies both once the outermost delivery has ended.
 */
#include "groundwork/gui/winmsgregistry.h"

#include "groundwork/gui/winmsg.h"

#include <algorithm>

WinMsgRegistry::Bucket* WinMsgRegistry::FindUntabled(uint32_t message)
{
    auto const found = std::lower_bound(m_buckets.begin(), m_buckets.end(), message,
        [](Bucket const& bucket, uint32_t number) { return bucket.message < number; });
    return found != m_buckets.end() && found->message == message ? &*found : nullptr;
}

void WinMsgRegistry::Add(Record const& record)
{
    auto const found = std::lower_bound(m_buckets.begin(), m_buckets.end(), record.message,
        [](Bucket const& bucket, uint32_t number) { return bucket.message < number; });
    if (found != m_buckets.end() && found->message == record.message)
        found->receivers.push_back(record.object);
    else {
        // The insertion shifts all later buckets by one, so their table slots are stale until
        // Reindex has run.
        m_buckets.insert(found, Bucket { record.message, { record.object } });
        Reindex();
    }
}

void WinMsgRegistry::DropEmptyBuckets()
{
    if (std::erase_if(m_buckets, [](Bucket const& bucket) { return bucket.receivers.empty(); }) > 0)
        Reindex();
}

void WinMsgRegistry::Reindex()
{
    // Clearing first removes the slots of dropped buckets. A bucket at index 2 is stored as 3,
    // because 0 means that the number has no bucket.
    m_table.fill(0);
    for (size_t i = 0; i < m_buckets.size(); ++i)
        if (m_buckets[i].message < kTabled)
            m_table[m_buckets[i].message] = static_cast<uint16_t>(i + 1);
}

bool WinMsgRegistry::Register(CWinMsg* object, uint32_t message)
{
    if (Bucket const* bucket = Find(message))
        if (std::find(bucket->receivers.begin(), bucket->receivers.end(), object) != bucket->receivers.end())
            return true;
    if (std::any_of(m_waiting.begin(), m_waiting.end(),
            [&](Record const& record) { return record.object == object && record.message == message; }))
        return true;
    if (m_depth > 0)
        m_waiting.push_back(Record { object, message });
    else
        Add(Record { object, message });
    return true;
}

void WinMsgRegistry::Unregister(CWinMsg* object, uint32_t message)
{
    // A registration still waiting must go too, or Settle would add an object that may be
    // destroyed by then.
    std::erase_if(
        m_waiting, [&](Record const& record) { return record.object == object && record.message == message; });
    Bucket* const bucket = Find(message);
    if (!bucket)
        return;
    auto const found = std::find(bucket->receivers.begin(), bucket->receivers.end(), object);
    if (found == bucket->receivers.end())
        return;
    // Erasing here would shift the receivers under the index of a running Deliver, which would
    // then skip one; a null keeps every position.
    if (m_depth > 0) {
        *found = nullptr;
        m_sweep = true;
        return;
    }
    bucket->receivers.erase(found);
    DropEmptyBuckets();
}

void WinMsgRegistry::UnregisterAll(CWinMsg* object)
{
    std::erase_if(m_waiting, [object](Record const& record) { return record.object == object; });
    if (m_depth > 0) {
        for (Bucket& bucket : m_buckets)
            for (CWinMsg*& receiver : bucket.receivers)
                if (receiver == object) {
                    receiver = nullptr;
                    m_sweep = true;
                }
        return;
    }
    for (Bucket& bucket : m_buckets)
        std::erase(bucket.receivers, object);
    DropEmptyBuckets();
}

bool WinMsgRegistry::Deliver(
    platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t& reply)
{
    reply = 0;
    Bucket const* const bucket = Find(message);
    if (!bucket)
        return false;
    bool called = false;
    ++m_depth;
    // Indexes: the receivers may be nulled under the calls, never moved.
    size_t const count = bucket->receivers.size();
    for (size_t i = 0; i < count; ++i) {
        CWinMsg* const object = bucket->receivers[i];
        if (!object)
            continue;
        called = true;
        int32_t const result = object->WinMsgHandler(window, message, wParam, lParam);
        // Later receivers are still called after a nonzero reply; only the reply is fixed by the
        // first.
        if (result != 0 && reply == 0)
            reply = result;
    }
    // A handler can cause a nested delivery, whose end must not move buckets that an outer one
    // still walks.
    if (--m_depth == 0 && (m_sweep || !m_waiting.empty()))
        Settle();
    return called;
}

size_t WinMsgRegistry::Count() const
{
    // Waiting registrations count as live, while entries nulled during a delivery do not.
    size_t live = m_waiting.size();
    for (Bucket const& bucket : m_buckets)
        live += static_cast<size_t>(std::count_if(
            bucket.receivers.begin(), bucket.receivers.end(), [](CWinMsg const* object) { return object != nullptr; }));
    return live;
}

void WinMsgRegistry::Settle()
{
    if (m_sweep) {
        for (Bucket& bucket : m_buckets)
            std::erase(bucket.receivers, nullptr);
        DropEmptyBuckets();
        m_sweep = false;
    }
    for (Record const& record : m_waiting)
        Add(record);
    m_waiting.clear();
}
