#include "groundwork/gui/winmsgregistry.h"

#include "groundwork/gui/winmsg.h"

#include <algorithm>

namespace {

template<typename Records> bool Holds(Records const& records, CWinMsg const* object, uint32_t message)
{
    return std::any_of(records.begin(), records.end(),
        [&](auto const& record) { return record.object == object && record.message == message; });
}

} // namespace

bool WinMsgRegistry::Register(CWinMsg* object, uint32_t message)
{
    if (Holds(m_records, object, message) || Holds(m_waiting, object, message))
        return true;
    (m_depth > 0 ? m_waiting : m_records).push_back(Record { object, message });
    return true;
}

void WinMsgRegistry::Unregister(CWinMsg* object, uint32_t message)
{
    auto const matches = [&](Record const& record) { return record.object == object && record.message == message; };
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), matches), m_waiting.end());
    if (m_depth == 0) {
        auto const found = std::find_if(m_records.begin(), m_records.end(), matches);
        if (found != m_records.end())
            m_records.erase(found);
        return;
    }
    for (Record& record : m_records)
        if (matches(record)) {
            record.object = nullptr;
            m_sweep = true;
        }
}

void WinMsgRegistry::UnregisterAll(CWinMsg* object)
{
    auto const matches = [object](Record const& record) { return record.object == object; };
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), matches), m_waiting.end());
    if (m_depth == 0) {
        m_records.erase(std::remove_if(m_records.begin(), m_records.end(), matches), m_records.end());
        return;
    }
    for (Record& record : m_records)
        if (matches(record)) {
            record.object = nullptr;
            m_sweep = true;
        }
}

bool WinMsgRegistry::Deliver(
    platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t& reply)
{
    reply = 0;
    bool called = false;
    ++m_depth;
    // Indexes, and the count taken now: the list may change under the calls.
    size_t const count = m_records.size();
    for (size_t i = 0; i < count; ++i) {
        Record const record = m_records[i];
        if (!record.object || record.message != message)
            continue;
        called = true;
        int32_t const result = record.object->WinMsgHandler(window, message, wParam, lParam);
        if (result != 0 && reply == 0)
            reply = result;
    }
    if (--m_depth == 0)
        Settle();
    return called;
}

size_t WinMsgRegistry::Count() const
{
    return static_cast<size_t>(std::count_if(m_records.begin(), m_records.end(), [](Record const& record) {
        return record.object != nullptr;
    })) + m_waiting.size();
}

void WinMsgRegistry::Settle()
{
    if (m_sweep) {
        m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                            [](Record const& record) { return record.object == nullptr; }),
            m_records.end());
        m_sweep = false;
    }
    if (!m_waiting.empty()) {
        m_records.insert(m_records.end(), m_waiting.begin(), m_waiting.end());
        m_waiting.clear();
    }
}
