/*
 * Supplies defaults that leave their arguments untouched, for connections that do not override
 * them.
 */
#include "db/conn/dbconnbase.h"

int CDBConnBase::GetGameLinkInfo(int32_t /*tableId*/, CGameLink& /*link*/) { return 0; }

int32_t CDBConnBase::ReceiveSendXML(std::string const& /*request*/, std::string& /*answer*/) { return 1; }

void CDBConnBase::SetTransactionLogging() { }
