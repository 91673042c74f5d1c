// The module list reader and writer beside the KCBL document they sit on:
// reading (and validating) a server list of N files against CKCBL::Import of
// the same text, and writing the list against exporting the written document.
// Goals: each ratio at most 2, and 40,000 files within 2.2 times 20,000.
#include "common/clientupdate/fvmodulehandler.h"
#include "groundwork/kcbl/kcbl.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

// A server list of about `files` files: 50 files per normal module, every
// tenth file shared through one indirect module.
std::string ServerList(int files)
{
    std::string text;
    // Rounded down, so a count that is not a multiple of 50 loses the rest. 20,000 gives 400
    // modules.
    int const modules = files / 50;
    // Collects the shared files' own lines while the game modules are written; they go into one
    // module at the end.
    std::string shared;
    for (int m = 0; m < modules; ++m) {
        std::string const name = "Game" + std::to_string(m);
        text += "{ = module, " + name + "\n Description = \"Game number " + std::to_string(m)
            + "\"\n Classname = GameClass\n PackedFile = TRUE, modules/" + name
            + ".kpk, TRUE, 123456, TRUE, 654321, FALSE, , FALSE, 0, FALSE, 0\n Mode = Normal\n MustDownload = FALSE\n";
        for (int f = 0; f < 50; ++f) {
            std::string const file = "games/" + name + "/data/file" + std::to_string(f) + ".dat";
            // True for f = 9, 19, 29, 39 and 49, so a module has 45 files of its own and 5
            // references. The name in the IndFile line must equal the one in the shared module,
            // for example shared/Game0_9.dll. For 20,000 files this gives 18,000 own and 2,000
            // shared ones.
            if (f % 10 == 9) {
                text += " IndFile = shared/" + name + "_" + std::to_string(f) + ".dll\n";
                shared += " File = TRUE, shared/" + name + "_" + std::to_string(f)
                    + ".dll, TRUE, 1, TRUE, 2, TRUE, shared/" + name + "_" + std::to_string(f)
                    + ".kpk, TRUE, 3, TRUE, 4\n";
                continue;
            }
            text += " File = TRUE, " + file + ", TRUE, 3735928559, TRUE, 1048576, TRUE, " + file
                + ".kpk, TRUE, 4022250974, TRUE, 524288\n";
        }
        text += "}\n";
    }
    text += "{ = module, Shared\n Description = Shared\n Classname = none\n Mode = Indirect\n MustDownload = FALSE\n"
        + shared + "}\n{ = FileFtps\n ftp = http://downloads.example, , , files, 10000, 30000\n}\n{ = Delta\n}\n";
    return text;
}

void Import(benchmark::State& state)
{
    std::string const text = ServerList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new document for each pass, so the time includes building and destroying it.
        CKCBL document;
        benchmark::DoNotOptimize(document.Import(text.c_str(), static_cast<int32_t>(text.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ReadAndValidate(benchmark::State& state)
{
    std::string const text = ServerList(static_cast<int>(state.range(0)));
    CKCBL document;
    // Parsed once before the loop, so the time covers only turning the document into a list. Every
    // pass reads this same document into a new handler.
    document.Import(text.c_str(), static_cast<int32_t>(text.size()));
    for (auto _ : state) {
        CFVModuleHandler list;
        if (!list.ReadModuleList(document, 1, 1))
            state.SkipWithError("the list did not read");
        benchmark::DoNotOptimize(list.GetNumModules());
    }
}

void Export(benchmark::State& state)
{
    std::string const text = ServerList(static_cast<int>(state.range(0)));
    CKCBL document;
    // The document is filled once; only producing its text is timed.
    document.Import(text.c_str(), static_cast<int32_t>(text.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(document.ExportString());
}

void Write(benchmark::State& state)
{
    std::string const text = ServerList(static_cast<int>(state.range(0)));
    CKCBL source;
    source.Import(text.c_str(), static_cast<int32_t>(text.size()));
    CFVModuleHandler list;
    // The list is read before timing starts. Each pass then writes it into an empty document but
    // does not export that document to text, which is what the Export benchmark measures.
    list.ReadModuleList(source, 1, 1);
    for (auto _ : state) {
        CKCBL document;
        if (!list.WriteModuleList(document, 1))
            state.SkipWithError("the list did not write");
        benchmark::DoNotOptimize(document.ItemExists());
    }
}

} // namespace

// The two sizes show how the time grows: doubling the files should about double it, and a
// quadratic step would show up as a factor near 4.
BENCHMARK(Import)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndValidate)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(Export)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(Write)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
