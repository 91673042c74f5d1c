/*
 * Turns parser events into calls on a tree of tags. The current tag receives text and decides
 * about each child element, while its ancestors wait on a stack until the child ends. Elements
 * that a tag skips are only counted. The first error is kept and makes all later events do
 * nothing, so the caller must ask for it after the parse.
 */
#include "xml/binding/structlistener.h"

#include "xml/binding/xmltagbase.h"

#include "groundwork/log/log.h"

namespace ox::xml {

namespace {

ox::log::Log const log("ox3.xml.StructListener");

} // namespace

StructListener::StructListener(XmlTagBase& root)
    : m_root(root)
{
}

void StructListener::StartNSElement(char const*, char const*, char const* name, char const** attributes)
{
    if (m_error)
        return;
    // Inside a skipped element only the depth matters. For a skipped a that contains b it goes 1,
    // 2, 1, 0, and the next event reaches the current tag again.
    if (m_skipDepth > 0) {
        ++m_skipDepth;
        return;
    }
    if (!m_current) {
        if (!m_root.MatchName(name)) {
            m_error = true;
            log.Error("StartNSElement(): root tag not found (got %s instead)", name);
            return;
        }
        m_current = &m_root;
        if (!m_current->StartElement(name)) {
            m_error = true;
            log.Error("StartNSElement(): root tag->StartElement failed for tag %s", name);
            return;
        }
    } else {
        XmlTagBase* next = nullptr;
        switch (m_current->HandleElement(name, &next)) {
        case XmlTagBase::HANDLE_SKIP:
            m_skipDepth = 1;
            return;
        case XmlTagBase::HANDLE_DESCEND:
            if (!next) {
                m_error = true;
                log.Error("StartNSElement(): HandleElement returned HANDLE_DESCEND without nextTag");
                return;
            }
            // The parent is saved before the child takes its place; EndNSElement brings it back.
            m_stack.push_back(m_current);
            m_current = next;
            if (!m_current->StartElement(name)) {
                m_error = true;
                log.Error("StartNSElement(): child tag->StartElement failed for tag %s", name);
                return;
            }
            break;
        default:
            m_error = true;
            log.Error("StartNSElement(): m_currentTag->HandleElement failed");
            return;
        }
    }
    // Reached by the root and by children alike, and only after StartElement has succeeded.
    if (!m_current->ParseAttrs(attributes)) {
        m_error = true;
        log.Error("StartNSElement(): failed to parse attributes of tag %s", name);
    }
}

void StructListener::EndNSElement(char const*, char const*, char const*)
{
    if (m_error)
        return;
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return;
    }
    if (!m_current)
        return;
    if (!m_current->EndElement()) {
        m_error = true;
        log.Error("EndNSElement(): m_currentTag->EndElement failed");
        return;
    }
    // An empty stack means that the root itself has ended.
    if (m_stack.empty()) {
        m_current = nullptr;
    } else {
        m_current = m_stack.back();
        m_stack.pop_back();
    }
}

void StructListener::CharacterData(char const* data, int length)
{
    // Text before the root, after it or inside a skipped element has no tag to go to and is
    // dropped.
    if (m_error || m_skipDepth > 0 || !m_current)
        return;
    if (!m_current->CharacterData(data, length)) {
        m_error = true;
        log.Error("CharacterData(): m_currentTag->CharacterData failed");
    }
}

} // namespace ox::xml
