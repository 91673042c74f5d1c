/*
 * Supplies a default for each listener event, so a derived listener overrides just the ones it
 * needs.
 */
#include "xml/parser/expatlistener.h"

namespace ox::xml {

void ExpatListener::XmlDeclaration(char const*, char const*)
{
}

// An override of this call replaces the forwarding, so StartElement then stays silent unless the
// override calls it.
void ExpatListener::StartNSElement(char const*, char const*, char const* name, char const** attributes)
{
    StartElement(name, attributes);
}

void ExpatListener::EndNSElement(char const*, char const*, char const* name)
{
    EndElement(name);
}

void ExpatListener::StartElement(char const*, char const**)
{
}

void ExpatListener::EndElement(char const*)
{
}

void ExpatListener::CharacterData(char const*, int)
{
}

void ExpatListener::StartNamespace(char const*, char const*)
{
}

void ExpatListener::EndNamespace(char const*)
{
}

ExpatListener::DirectHandlers const* ExpatListener::GetDirectHandlers() const
{
    return nullptr;
}

} // namespace ox::xml
