#include "outputcheck.h"

#include <cstdio>
#include <cstdlib>

namespace bench {

void Require(bool ok, std::string const& what)
{
    if (ok)
        return;
    std::fflush(stdout);
    std::fprintf(stderr, "wrong output: %s\n", what.c_str());
    // exit, not abort: the statics' destructors remove the benches' scratch
    // folders and stop the servers they started.
    std::exit(EXIT_FAILURE);
}

} // namespace bench
