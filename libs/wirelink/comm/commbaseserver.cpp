/*
 * Builds the object name shown in error messages by joining text parts and a number, with null
 * parts left out.
 */
#include "wirelink/comm/commbaseserver.h"

void CCommBaseServer::SetObjName(char const* name) { m_objName = name ? name : "default comm object"; }

void CCommBaseServer::SetObjName(char const* first, char const* second)
{
    m_objName = std::string(first ? first : "") + (second ? second : "");
}

void CCommBaseServer::SetObjName(char const* first, uint32_t number)
{
    m_objName = std::string(first ? first : "") + std::to_string(number);
}

void CCommBaseServer::SetObjName(char const* first, char const* second, uint32_t number)
{
    // No separator is added: "room", null and 12 give "room12".
    m_objName = std::string(first ? first : "") + (second ? second : "") + std::to_string(number);
}

bool CCommBaseServer::Fail(ox::log::Log const& log, char const* text) const
{
    // The object's class and name follow the text, so callers pass only the reason.
    return log.Error("%s (classname: %s objectname: %s)", text, GetClassNameA(), GetObjName());
}
