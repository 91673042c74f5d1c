/*
 * Parses a store into a scratch chunk, so a throw leaves the root untouched.
 */
#include "config/entry/mainchunk.h"

#include "config/entry/parser.h"

namespace ox2::config {

void CMainChunk::Load(CStore& store)
{
    CChunk loaded("MainChunk", 0, std::string());
    Parser(store).ReadEntries(loaded);
    TakeEntries(loaded);
}

} // namespace ox2::config
