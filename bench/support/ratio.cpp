#include "ratio.h"

#include <utility>

namespace bench {

namespace {
    // Filled while the program's statics are made, read after the cases ran.
    std::vector<Ratio>& Registered()
    {
        static std::vector<Ratio> ratios;
        return ratios;
    }
} // namespace

int AddRatio(Ratio ratio)
{
    Registered().push_back(std::move(ratio));
    return 0;
}

int AddRatio(char const* ours, char const* peer, Measure measure)
{
    return AddRatio(Ratio { ours, peer, measure, {} });
}

int AddCounterRatio(char const* ours, char const* peer, char const* counter)
{
    return AddRatio(Ratio { ours, peer, Measure::Counter, counter });
}

std::vector<Ratio> const& Ratios() { return Registered(); }

} // namespace bench
