// demoserver: the demo operator's application server and download site on a
// loopback port, for the installer's demonstration run and its tests.
//
//   demoserver --site <folder> [--port <n>] [--port-file <file>] [--log <file>]
//              [--taken <name>]... [--damage <file name>]... [--echo]
//
// <folder> holds srvmap.lst and countries.lst, and the packed module files
// under files/. The port it listens on is written to --port-file once it
// listens. SIGTERM or SIGINT end it.

#include "server/demoserver.h"

#include "groundwork/core/globalsscope.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

DemoServer* g_running = nullptr;

extern "C" void OnSignal(int)
{
    if (g_running)
        g_running->Stop();
}

int Usage()
{
    std::fputs("usage: demoserver --site <folder> [--port <n>] [--port-file <file>] [--log <file>] "
               "[--taken <name>]... [--damage <file name>]... [--echo]\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    DemoServer::Settings settings;
    std::string site;
    std::string portFile;
    unsigned long port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string const option = argv[i];
        bool const hasValue = i + 1 < argc;
        if (option == "--echo")
            settings.echo = true;
        else if (!hasValue)
            return Usage();
        else if (option == "--site")
            site = argv[++i];
        else if (option == "--port")
            port = std::strtoul(argv[++i], nullptr, 10);
        else if (option == "--port-file")
            portFile = argv[++i];
        else if (option == "--log")
            settings.logFile = argv[++i];
        else if (option == "--taken") {
            std::string name = argv[++i];
            for (auto& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            settings.services.takenNames.insert(name);
        } else if (option == "--damage")
            settings.damaged.insert(argv[++i]);
        else
            return Usage();
    }
    if (site.empty() || port > 65535)
        return Usage();
    settings.services.siteFolder = site;
    settings.filesFolder = site + "/files";

    // The XML reader keeps its parser in the thread's block of the globals.
    GlobalsScope const globals;
    int code = 0;
    {
        DemoServer server(settings);
        if (!server.Listen(static_cast<uint16_t>(port))) {
            std::fprintf(stderr, "demoserver: cannot listen on 127.0.0.1:%lu\n", port);
            code = 1;
        } else {
            if (!portFile.empty()) {
                std::string const temporary = portFile + ".tmp";
                std::ofstream(temporary) << server.Port() << "\n";
                std::rename(temporary.c_str(), portFile.c_str());
            }
            std::printf("demoserver: listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.Port()));
            std::fflush(stdout);
            g_running = &server;
            std::signal(SIGTERM, OnSignal);
            std::signal(SIGINT, OnSignal);
            server.Run();
            g_running = nullptr;
        }
    }
    return code;
}
