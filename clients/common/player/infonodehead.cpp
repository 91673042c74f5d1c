/*
 * Keeps a parsed copy of the packet at the front of a node's queue, so that repeated questions
 * about it cost one import. Refresh peeks at the queue and reads the packet only when its node,
 * address, length or edge bytes differ from those remembered. Holds and XmlRoot answer from that
 * copy and build the name index when a question first needs it. Take gives the document away;
 * whoever removes the packet must call Take or Forget, since the remembered address then means
 * nothing.
 */
#include "common/player/infonodehead.h"

#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "wirelink/node/commnode.h"
#include "xml/paramio/paramio.h"

#include <algorithm>
#include <cstring>

static ox::log::Log const log("common.player");

namespace common {

namespace {

    // Up to 32 bytes go into each half: a 40-byte packet gives bytes 0 to 31 and 8 to 39,
    // overlapping, while a 5-byte one gives its five bytes twice, each time followed by zeros.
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

InfoNodeHead::InfoNodeHead() = default;
InfoNodeHead::~InfoNodeHead() = default;

void InfoNodeHead::Forget()
{
    m_known = false;
    ForgetItems();
}

void InfoNodeHead::ForgetItems()
{
    m_imported = false;
    m_indexed = false;
    m_firstKeyword = nullptr;
    // No document means no names to clear: Index adds them only from a document, and Take empties
    // the set before moving the document out.
    if (!m_document)
        return;
    m_items.Clear();
    m_document.reset();
}

std::unique_ptr<CKCBL> InfoNodeHead::Take()
{
    std::unique_ptr<CKCBL> document;
    if (m_known && m_imported) {
        // The names point into the document: let them go before it does.
        m_items.Clear();
        document = std::move(m_document);
    }
    // A document that failed to import is still in m_document here and is destroyed by this call,
    // so the caller gets null.
    Forget();
    return document;
}

bool InfoNodeHead::IsKnown(CCommNode const* node, char const* data, uint32_t length) const
{
    // The cheap fields come first, so the packet's bytes are looked at only when node, address and
    // length all match.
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
    // The limit counts from this first sight of the packet. Later polls that recognise it do not
    // come here, so they cannot extend its time.
    m_since = ::Tick(true);
    ForgetItems();
    m_firstItem.clear();
    m_xmlRoot.clear();

    m_document = std::make_unique<CKCBL>();
    CKCBL& document = *m_document;
    // Import takes a signed length, so a larger one is refused before the cast. After a failure
    // the packet stays known but not imported: Holds answers false and it stands until the limit
    // removes it.
    if (length > static_cast<uint32_t>(INT32_MAX) || !data || !document.Import(data, static_cast<int32_t>(length)))
        return;
    m_imported = true;
    document.MainChunk();
    if (document.FirstItem() && document.ItemExists())
        m_firstKeyword = document.GetKeyword();
    if (m_firstKeyword)
        m_firstItem = std::string_view(m_firstKeyword).substr(0, 64);
}

void InfoNodeHead::Index()
{
    if (m_indexed || !m_imported)
        return;
    m_indexed = true;
    CKCBL& document = *m_document;
    document.MainChunk();
    bool xmlSeen = false;
    for (int32_t more = document.FirstItem(); more && document.ItemExists(); more = document.NextItem(0)) {
        char const* keyword = document.GetKeyword();
        if (!keyword)
            continue;
        // Only the first "XML" item counts; most names do not begin with x.
        if (!xmlSeen && (keyword[0] | 0x20) == 'x' && CaseBlindNameSet::Equal(keyword, "XML")) {
            // Set even when the item has no text, so that a later "XML" item cannot take its
            // place.
            xmlSeen = true;
            if (char const* text = document.GetString(0)) {
                ParamIO tree(":");
                tree.readString(text);
                m_xmlRoot = tree.GetRootTag();
            }
        }
        m_items.Insert(keyword);
    }
}

void InfoNodeHead::Drop(CCommNode& node)
{
    char* data = nullptr;
    uint32_t length = 0;
    // RecvPacket hands over a buffer that the receiver must delete, unlike the snooped data in
    // Refresh.
    if (node.RecvPacket(data, length))
        delete[] data;
    node.RecvFree();
    ++m_dropped;
    log.Warning("InfoNodeHead::Refresh: Dropped a packet that nothing took within %u ms (first item: %s)",
        static_cast<unsigned>(m_limit), m_firstItem.empty() ? "none" : m_firstItem.c_str());
    Forget();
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
        // The loop then looks at the packet behind the dropped one, so one call can clear several.
        Drop(*node);
    }
    Forget();
    return false;
}

bool InfoNodeHead::Holds(char const* item)
{
    if (!m_known || !item || !m_imported)
        return false;
    // A match on the first item answers without building the index.
    if (m_firstKeyword && CaseBlindNameSet::Equal(m_firstKeyword, item))
        return true;
    Index();
    return m_items.Contains(item);
}

std::string const& InfoNodeHead::XmlRoot()
{
    if (m_known)
        Index();
    return m_xmlRoot;
}

} // namespace common
