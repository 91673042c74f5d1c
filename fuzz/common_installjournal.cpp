// A journal left on disk is read back after a crash: any bytes must parse or
// be refused, and recovery must touch nothing outside the installation.
#include "common/clientupdate/installjournal.h"
#include "common/clientupdate/installtransaction.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Built once per process, with the process id keeping parallel runs apart. root/out links to
    // outside, so a journal path such as "out/keep.txt" stays under root by its spelling and yet
    // reaches a file beyond it.
    static fs::path const folder = [] {
        fs::path const path = fs::temp_directory_path() / ("fuzz_installjournal_" + std::to_string(getpid()));
        fs::create_directories(path / "root/download");
        fs::create_directories(path / "outside");
        std::ofstream(path / "outside/keep.txt") << "keep";
        fs::create_directory_symlink(path / "outside", path / "root/out");
        return path;
    }();
    CInstallJournal journal;
    // Text that parses must survive being written and parsed again with the same number of
    // entries; what the entries hold is not compared.
    if (journal.Parse(reinterpret_cast<char const*>(data), size)) {
        std::string const again = journal.Serialize();
        CInstallJournal reread;
        if (!reread.Parse(again.data(), again.size()) || reread.entries.size() != journal.entries.size())
            std::abort();
    }
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // Recover runs.
    std::ofstream((folder / "root" / CInstallJournal::kFileName).string(), std::ios::binary)
        .write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    std::ofstream((folder / "root/download/backup/0").string()) << "backup";
    CInstallTransaction::Recover((folder / "root").string());
    std::ifstream keep(folder / "outside/keep.txt");
    std::string content;
    std::getline(keep, content);
    size_t entries = 0;
    // The count shows files added beside keep.txt, which its content alone would not.
    for (auto const& entry : fs::directory_iterator(folder / "outside")) {
        (void)entry;
        ++entries;
    }
    if (content != "keep" || entries != 1 || !fs::exists(folder / "outside"))
        std::abort();
    fs::remove(folder / "root" / CInstallJournal::kFileName);
    return 0;
}
