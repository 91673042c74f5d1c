#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds a demo operator site from the demo games under `source`/games/, in
// the layout the demo server and the installer expect:
//
//   <out>/keys/private.pem        the list's throwaway Ed25519 key (0600)
//   <out>/site/srvmap.lst         the signed server list with SHA-256 digests
//   <out>/site/countries.lst      the country list
//   <out>/site/files/...          packed module files (kpk, zpk, rpk) and a .bsd delta
//   <out>/install/...             the seed: the installation's data from `seed`,
//                                 update-keys.pem, xrs/config_filemap.xrs naming
//                                 the server, and the programs
//   <out>/lib                     a link to the build's libraries, where the programs look
//                                 for them (one folder over, as installed)
//
// Every program must be built in `programs` (a missing one fails the build).
// The casino program is also a file of the module Main in the list, which
// every package's download takes.
//
// A game is a folder games/<Module>/ with a "module.txt" (lines "packing = kpk",
// "description = <text>", optionally "bitmap = <name>, <width>, <height>, <r>,
// <g>, <b>" for a picture made here and "delta = <file>" for a file that also
// gets a patch from its previous version); every other file in the folder is a
// file of the module at its path below the folder.
class SiteBuilder {
public:
    struct Settings {
        std::string source;
        std::string seed;
        std::string programs;
        std::string out;
        uint16_t port { 0 };
        // Extra megabytes of generated data in one more game (a bulk package).
        uint32_t bulkMegabytes { 0 };
    };

    explicit SiteBuilder(Settings settings);

    // False with a line on stderr when anything fails.
    bool Build();

private:
    struct File {
        std::string name;
        std::string content;
    };
    struct Module {
        std::string name;
        std::string packing { "rpk" };
        std::string description;
        std::vector<File> files;
        std::vector<std::string> deltas;
    };

    bool ReadModules();
    bool ReadModule(std::string const& folder, std::string const& name);
    bool AddBulkModule();
    bool Pack(Module const& module, File const& file, std::string& listText, std::string& digests);
    bool Delta(File const& file, std::string& deltaText, std::string& digests);
    bool WriteList();
    bool WriteCountries();
    bool WriteSeed(std::string const& publicPem);

    Settings m_settings;
    std::vector<Module> m_modules;
};
