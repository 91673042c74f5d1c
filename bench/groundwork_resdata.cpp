// Loading a resource file of ten includes with 20,000 defines, strings and
// values each (no pictures) beside CKCBL::Import of the same text after the
// includes are expanded. The load does the import and more (reading and
// expanding the files, the define, string and value tables), so the ratio
// load/import says what that extra work costs; goal: at most 1.5.
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/resource/includeexpander.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/relocation.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kItems = 20000;
constexpr int kFilesPerKind[] = { 4, 3, 3 }; // defines, strings, values: ten includes

// Writes main.xrs and its includes into a scratch folder that becomes the
// current directory; once per process, the folder going at exit.
void MakeFiles()
{
    static ScratchFolder const folder;
    static bool const done = [] {
        if (folder.Path().empty() || chdir(folder.Path().c_str()) != 0)
            std::abort();
        platform::SetRelocationEnabledForTesting(false);
        char const* const kinds[] = { "Defines", "Strings", "Values" };
        std::ofstream main("main.xrs", std::ios::binary);
        int file = 0;
        for (int kind = 0; kind < 3; ++kind) {
            main << "{ = " << kinds[kind] << "\n";
            int const files = kFilesPerKind[kind];
            for (int part = 0; part < files; ++part, ++file) {
                std::string const name = "inc" + std::to_string(file) + ".xrs";
                main << "    #include[\"" << name << "\"]\n";
                std::ofstream include(name, std::ios::binary);
                for (int i = part; i < kItems; i += files) {
                    if (kind == 0)
                        include << "    IDS_DEFINE_" << i << " = " << i << "\n";
                    else if (kind == 1)
                        include << "    STR_KEY_" << i << " = " << i << ", \"The text of string number " << i
                                << "\"\n";
                    else
                        include << "    VALUE_" << i << " = " << i << ", " << i * 7 << "\n";
                }
            }
            main << "}\n";
        }
        main << "{ = Data\n    Window = main, 0, 0, 800, 600\n}\n";
        return true;
    }();
    (void)done;
}

void BM_ResDataLoad(benchmark::State& state)
{
    MakeFiles();
    for (auto _ : state) {
        CResData resources;
        if (!resources.Load("main.xrs"))
            std::abort();
        benchmark::DoNotOptimize(resources.GetResValue(kItems - 1));
    }
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
}
BENCHMARK(BM_ResDataLoad)->Unit(benchmark::kMillisecond);

void BM_KcblImportOfExpandedText(benchmark::State& state)
{
    MakeFiles();
    std::string text;
    if (!IncludeExpander().Preprocess("main.xrs", text))
        std::abort();
    for (auto _ : state) {
        CKCBL document;
        if (!document.Import(text.data(), static_cast<int32_t>(text.size())))
            std::abort();
        benchmark::DoNotOptimize(document.ItemExists());
    }
}
BENCHMARK(BM_KcblImportOfExpandedText)->Unit(benchmark::kMillisecond);

} // namespace
