#include "common/player/infonodehead.h"

#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "wirelink/node/commnode.h"
#include "xml/paramio/paramio.h"

#include <algorithm>
#include <cctype>
#include <cstring>

static ox::log::Log const log("common.player");

namespace common {

namespace {

    std::string Upper(char const* text)
    {
        std::string upper(text ? text : "");
        std::transform(upper.begin(), upper.end(), upper.begin(),
            [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        return upper;
    }

    void CopyEdges(std::array<char, 64>& edges, char const* data, uint32_t length)
    {
        edges.fill(0);
        size_t const half = edges.size() / 2;
        size_t const n = std::min<size_t>(length, half);
        if (n == 0)
            return;
        std::memcpy(edges.data(), data, n);
        std::memcpy(edges.data() + half, data + length - n, n);
    }

} // namespace

bool InfoNodeHead::IsKnown(CCommNode const* node, char const* data, uint32_t length) const
{
    if (!m_known || node != m_node || data != m_data || length != m_length)
        return false;
    std::array<char, 2 * kEdge> edges;
    CopyEdges(edges, data, length);
    return edges == m_edges;
}

void InfoNodeHead::Read(CCommNode const* node, char const* data, uint32_t length)
{
    m_known = true;
    m_node = node;
    m_data = data;
    m_length = length;
    CopyEdges(m_edges, data, length);
    m_since = ::Tick(true);
    m_items.clear();
    m_firstItem.clear();
    m_xmlRoot.clear();

    CKCBL document;
    if (length > static_cast<uint32_t>(INT32_MAX) || !data || !document.Import(data, static_cast<int32_t>(length)))
        return;
    document.MainChunk();
    bool xmlSeen = false;
    for (int32_t more = document.FirstItem(); more && document.ItemExists(); more = document.NextItem(0)) {
        char const* keyword = document.GetKeyword();
        if (!keyword)
            continue;
        std::string name = Upper(keyword);
        if (m_firstItem.empty())
            m_firstItem = std::string(keyword).substr(0, 64);
        if (!xmlSeen && name == "XML") {
            xmlSeen = true;
            if (char const* text = document.GetString(0)) {
                ParamIO tree(":");
                tree.readString(text);
                m_xmlRoot = tree.GetRootTag();
            }
        }
        if (std::find(m_items.begin(), m_items.end(), name) == m_items.end())
            m_items.push_back(std::move(name));
    }
}

void InfoNodeHead::Drop(CCommNode& node)
{
    char* data = nullptr;
    uint32_t length = 0;
    if (node.RecvPacket(data, length))
        delete[] data;
    node.RecvFree();
    ++m_dropped;
    log.Warning("InfoNodeHead::Refresh: Dropped a packet that nothing took within %u ms (first item: %s)",
        static_cast<unsigned>(m_limit), m_firstItem.empty() ? "none" : m_firstItem.c_str());
    m_known = false;
}

bool InfoNodeHead::Refresh(CCommNode* node)
{
    while (node && node->SnoopIsDataAvailable()) {
        char* data = nullptr;
        uint32_t length = 0;
        if (!node->SnoopRecvPacket(data, length)) {
            node->SnoopFree();
            return false;
        }
        node->SnoopFree();
        if (!IsKnown(node, data, length))
            Read(node, data, length);
        if (!m_since.Timeout(m_limit))
            return true;
        Drop(*node);
    }
    m_known = false;
    return false;
}

bool InfoNodeHead::Holds(char const* item) const
{
    if (!m_known || !item)
        return false;
    return std::find(m_items.begin(), m_items.end(), Upper(item)) != m_items.end();
}

} // namespace common
