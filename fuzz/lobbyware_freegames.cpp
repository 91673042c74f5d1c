// Free-game answers from the application server: the offers answer and the
// activation answer, read as the business reads them. The offers come back
// ordered by status, at most as many as the bound, and an activation carries
// the three lock texts exactly when its result is 100.
#include "common/business/freegames/freegameanswers.h"
#include "groundwork/core/globals.h"
#include "xml/paramio/paramio.h"
#include "groundwork/testing/hostglobals.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static HostGlobals globals;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const xml(reinterpret_cast<char const*>(data), size);
    ParamIO offersAnswer;
    offersAnswer.readString(xml);
    auto const offers = common::ReadFreeGameOffers(offersAnswer);
    if (offers.size() > common::kMostFreeGameOffers)
        std::abort();
    if (!std::is_sorted(offers.begin(), offers.end(),
            [](common::FreeGameRound const& a, common::FreeGameRound const& b) { return a.status > b.status; }))
        std::abort();
    ParamIO activationAnswer;
    activationAnswer.readString(xml);
    auto const activation = common::ReadOfferActivation(activationAnswer);
    if ((activation.result == 100) != (activation.locked.size() == 3))
        std::abort();
    return 0;
}
