/*
 * Takes one copy off a card's count, refusing to go below zero.
 */
#include "common/cards/card.h"

#include "groundwork/log/log.h"

static ox::log::Log const log("game.general.deck");

int32_t CCard::DecCount()
{
    if (m_count == 0)
        return log.Error("CCard::DecCount: Count is already zero.");
    --m_count;
    return 1;
}
