// KCBL Import and Export of a 5 MB resource-style document beside expat
// parsing the same document written as XML (an element per chunk and item,
// an attribute per value) and beside pugixml building its tree from that XML.
// Import and the peers do the same job (text to a usable structure), and all
// report bytes of the KCBL text, so their throughputs compare directly; Export
// is set beside the same figures. "allocs_per_item" counts heap allocations
// of one Import per item (goal: at most 1).
#include "groundwork/kcbl/kcbl.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <expat.h>
#include <pugixml.hpp>
#include <string>
#include <vector>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KCBL_BENCH_COUNTS_ALLOCATIONS 1
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);

namespace {
std::atomic<int64_t> g_allocations { 0 };
} // namespace

// Counts every heap allocation of the process, the library's included.
extern "C" void* malloc(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
#endif

namespace {

struct Corpus {
    std::string kcbl;
    std::string xml;
    int64_t items { 0 };
};

void AppendXmlEscaped(std::string& out, char const* text)
{
    for (; *text; ++text) {
        switch (*text) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += *text;
        }
    }
}

// The same tree as XML, walked through the public cursor interface.
std::string ToXml(CKCBL& document)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<document>\n";
    document.MainChunk();
    document.FirstItem();
    int depth = 0;
    for (;;) {
        if (!document.ItemExists()) {
            if (depth == 0)
                break;
            document.ExitChunk();
            --depth;
            xml += "</chunk>\n";
            document.NextItem(0);
            continue;
        }
        bool const chunk = document.ItemType() == 2;
        xml += chunk ? "<chunk" : "<";
        if (!chunk)
            xml += document.GetKeyword();
        for (int32_t n = 0; n < document.GetNumStrings(); ++n) {
            xml += " v" + std::to_string(n) + "=\"";
            if (document.GetDataType(n) == 3) {
                int32_t count = 0;
                document.GetNumArrayItems(n, &count);
                for (int32_t i = 0; i < count; ++i) {
                    xml += i ? "," : "";
                    AppendXmlEscaped(xml, document.GetArrayItem(n, i));
                }
            } else
                AppendXmlEscaped(xml, document.GetString(n));
            xml += '"';
        }
        if (chunk) {
            xml += ">\n";
            document.EnterChunk();
            ++depth;
        } else {
            xml += "/>\n";
            document.NextItem(0);
        }
    }
    return xml + "</document>\n";
}

Corpus const& Resources()
{
    static Corpus const corpus = [] {
        CKCBL document;
        Corpus result;
        int32_t const rect[4] = { 10, 20, 120, 32 };
        int32_t const states[4] = { 0, 1, 2, 3 };
        for (int window = 0; result.kcbl.size() < 5u * 1000u * 1000u; ++window) {
            std::string const name = "dlg_table_" + std::to_string(window);
            document.NewChunk(KSTRING, "Window", KSTRING, name, KEND);
            document.NewItem("Define", KSTRING, "BTN_OK_" + std::to_string(window), KLONG, 1000 + window, KEND);
            document.NewItem("Position", KLONG, 100 + window % 400, KLONG, 50 + window % 300, KEND);
            document.NewItem("Background", KSTRING, "gfx/tables/felt_green.png", KEND);
            for (int control = 0; control < 4; ++control) {
                document.NewChunk(KSTRING, "Control", KSTRING, "BTN_" + std::to_string(control), KEND);
                document.NewItem("Type", KSTRING, "Button", KEND);
                document.NewItem("Rect", KLONGARRAY, 4, rect, KEND);
                document.NewItem("Bitmap", KSTRING, "gfx/buttons/seat_taken.png", KLONGARRAY, 4, states, KEND);
                document.NewItem(
                    "Text", KSTRING, "Take a seat at this table, good luck!", KSTRING, "Arial", KLONG, 12, KEND);
                document.NewItem("Tooltip", KSTRING, "Click to join the game", KEND);
                document.NewItem("Color", KLONG, 255, KLONG, 220, KLONG, 0, KLONG, 128, KEND);
                document.ExitChunk();
            }
            document.ExitChunk();
            result.items += 4 + 4 * 7;
            if (window % 100 == 99)
                result.kcbl = document.ExportString();
        }
        result.kcbl = document.ExportString();
        result.xml = ToXml(document);
        return result;
    }();
    return corpus;
}

void KcblImport(benchmark::State& state)
{
    Corpus const& corpus = Resources();
    for (auto _ : state) {
        CKCBL document;
        benchmark::DoNotOptimize(document.Import(corpus.kcbl.c_str(), static_cast<int32_t>(corpus.kcbl.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(corpus.kcbl.size()));
#ifdef KCBL_BENCH_COUNTS_ALLOCATIONS
    CKCBL document;
    int64_t const before = g_allocations.load();
    document.Import(corpus.kcbl.c_str(), static_cast<int32_t>(corpus.kcbl.size()));
    int64_t const allocations = g_allocations.load() - before;
    state.counters["allocs_per_item"] = static_cast<double>(allocations) / static_cast<double>(corpus.items);
#endif
    state.counters["items"] = static_cast<double>(corpus.items);
}
BENCHMARK(KcblImport)->Unit(benchmark::kMillisecond);

void KcblExport(benchmark::State& state)
{
    Corpus const& corpus = Resources();
    CKCBL document;
    document.Import(corpus.kcbl.c_str(), -1);
    int32_t length = 0;
    document.ExportSize(&length);
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    for (auto _ : state) {
        int32_t written = 0;
        benchmark::DoNotOptimize(document.Export(buffer.data(), length + 1, &written, 0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}
BENCHMARK(KcblExport)->Unit(benchmark::kMillisecond);

void ExpatParseSameDocumentAsXml(benchmark::State& state)
{
    Corpus const& corpus = Resources();
    XML_Parser parser = XML_ParserCreate(nullptr);
    int64_t elements = 0;
    for (auto _ : state) {
        XML_ParserReset(parser, nullptr);
        XML_SetUserData(parser, &elements);
        XML_SetElementHandler(
            parser,
            [](void* data, XML_Char const*, XML_Char const** attributes) {
                ++*static_cast<int64_t*>(data);
                benchmark::DoNotOptimize(attributes);
            },
            [](void*, XML_Char const*) {});
        if (XML_Parse(parser, corpus.xml.data(), static_cast<int>(corpus.xml.size()), 1) != XML_STATUS_OK)
            state.SkipWithError("expat failed");
    }
    XML_ParserFree(parser);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(corpus.kcbl.size()));
    state.counters["xml_bytes_per_kcbl_byte"]
        = static_cast<double>(corpus.xml.size()) / static_cast<double>(corpus.kcbl.size());
}
BENCHMARK(ExpatParseSameDocumentAsXml)->Unit(benchmark::kMillisecond);

void PugixmlTreeOfSameDocumentAsXml(benchmark::State& state)
{
    Corpus const& corpus = Resources();
    for (auto _ : state) {
        pugi::xml_document document;
        if (!document.load_buffer(corpus.xml.data(), corpus.xml.size()))
            state.SkipWithError("pugixml failed");
        benchmark::DoNotOptimize(document.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(corpus.kcbl.size()));
}
BENCHMARK(PugixmlTreeOfSameDocumentAsXml)->Unit(benchmark::kMillisecond);

} // namespace
