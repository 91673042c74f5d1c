// demosite: makes the demo operator site and the installation's seed folder.
//
//   demosite --source <demo/site> --seed <demo/seed> --programs <build/bin>
//            --out <folder> --port <n> [--bulk-mb <n>]

#include "sitebuilder.h"

#include "groundwork/core/globalsscope.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    SiteBuilder::Settings settings;
    unsigned long port = 0;
    // Options come in pairs, name then value, so the step is two and a last argument without a
    // partner isn't read. A repeated option keeps its last value.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string const option = argv[i];
        std::string const value = argv[i + 1];
        if (option == "--source")
            settings.source = value;
        else if (option == "--seed")
            settings.seed = value;
        else if (option == "--programs")
            settings.programs = value;
        else if (option == "--out")
            settings.out = value;
        else if (option == "--port")
            port = std::strtoul(value.c_str(), nullptr, 10);
        else if (option == "--bulk-mb")
            settings.bulkMegabytes = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        else {
            std::fprintf(stderr, "demosite: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    // Port 0 doubles as "not given": strtoul also returns 0 for text that doesn't start with a
    // number. The upper bound must be checked here, before the cast to 16 bits, which would turn
    // 65537 into 1.
    if (settings.source.empty() || settings.seed.empty() || settings.out.empty() || port == 0 || port > 65535) {
        std::fputs("usage: demosite --source <dir> --seed <dir> --programs <dir> --out <dir> --port <n> "
                   "[--bulk-mb <n>]\n",
            stderr);
        return 2;
    }
    settings.port = static_cast<uint16_t>(port);

    // Declared before the builder, so it outlives it.
    GlobalsScope const globals;
    bool ok = false;
    {
        SiteBuilder builder(settings);
        ok = builder.Build();
    }
    // A failed build exits with 1, a bad command line with 2.
    return ok ? 0 : 1;
}
