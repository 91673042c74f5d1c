/*
 * Provides the one log channel shared by the pp_list templates.
 */
#include "groundwork/protection/pplist.h"

namespace pp_list {

ox::log::Log const& Channel()
{
    static ox::log::Log const log("groundwork.playerprotection");
    return log;
}

} // namespace pp_list
