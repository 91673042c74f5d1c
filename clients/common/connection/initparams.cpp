/*
 * Builds the single InitParams on first use and returns it thereafter.
 */
#include "common/connection/initparams.h"

namespace common {

InitParams& InitParams::Instance()
{
    static InitParams instance;
    return instance;
}

} // namespace common
