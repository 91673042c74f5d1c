// Parsing a typical application-server answer (about 5 MB) into our tree,
// beside expat alone with empty handlers and beside pugixml on the same data;
// one element with many namespace declarations beside expat alone; writing
// the tree back beside pugixml's writer. Each benchmark times both
// sides in the same iterations and reports "ratio": the peer's time divided
// by ours (above 1: we are faster). Both sides are timed in thread CPU time,
// so that other load on the machine does not tilt the ratio.
#include "xml/tree/xmldocreader.h"
#include "xml/tree/xmlnode.h"

#include "groundwork/core/globals.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <expat.h>
#include <iterator>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <time.h>

namespace {

// The calling thread's CPU time.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now()
    {
        timespec ts {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(duration(static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec));
    }
};

// An answer listing account history rows, as the application server sends them.
std::string const& Answer()
{
    static std::string const text = [] {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DEDEVOUser.GetHistory>\n"
                          " <Success>1</Success>\n <Rows>\n";
        for (int row = 0; out.size() < 5 * 1024 * 1024; ++row) {
            std::string const n = std::to_string(row);
            out += "  <Row id=\"" + n + "\" type=\"bet\">\n";
            out += "   <TransactionID>" + std::to_string(100000000 + row) + "</TransactionID>\n";
            out += "   <Date>2026-12-14 09:" + std::to_string(10 + row % 50) + ":00</Date>\n";
            out += "   <Amount>" + std::to_string(row % 1000) + ".25</Amount>\n";
            out += "   <Balance>" + std::to_string(50000 + row) + ".75</Balance>\n";
            out += "   <Game>Roulette &amp; Friends</Game>\n";
            out += "   <Text>Table " + n + " \xE2\x82\xAC stake &lt;limit&gt;</Text>\n";
            out += "  </Row>\n";
        }
        out += " </Rows>\n</DEDEVOUser.GetHistory>\n";
        return out;
    }();
    return text;
}

struct Host {
    Host()
    {
        glb = new SGlobals;
        sglb = new SSysGlobals;
        xThreadLocalData_GlobalInit();
        xThreadLocalData_LocalInit();
    }
};

void SetUpOnce()
{
    static Host const host;
}

void XMLCALL EmptyStart(void*, XML_Char const*, XML_Char const**) { }
void XMLCALL EmptyEnd(void*, XML_Char const*) { }
void XMLCALL EmptyText(void*, XML_Char const*, int) { }

double RawExpatSeconds(std::string const& text)
{
    auto const start = Clock::now();
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    XML_SetReturnNSTriplet(parser, 1);
    XML_SetElementHandler(parser, EmptyStart, EmptyEnd);
    XML_SetCharacterDataHandler(parser, EmptyText);
    if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK)
        std::abort();
    XML_ParserFree(parser);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double PugiParseSeconds(std::string const& text, pugi::xml_document& doc)
{
    auto const start = Clock::now();
    if (!doc.load_buffer(text.data(), text.size()))
        std::abort();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double OurParseSeconds(std::string const& text, std::unique_ptr<ox::xml::XmlNode>& root)
{
    auto const start = Clock::now();
    root.reset(ox::xml::ReadXmlDoc(text.data(), static_cast<int>(text.size()), nullptr, nullptr));
    if (!root)
        std::abort();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(void const* data, size_t size) override { out.append(static_cast<char const*>(data), size); }
};

// One element declaring `count` prefixes "ns0", "ns1", ... counting up in the
// document, or down when `reversed`; either way the prefixes do not come in
// the order the element lists them in.
std::string NamespaceDeclarations(int count, bool reversed)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root";
    for (int index = 0; index < count; ++index) {
        std::string const n = std::to_string(reversed ? count - 1 - index : index);
        out += " xmlns:ns" + n + "=\"urn:example:" + n + "\"";
    }
    out += "/>\n";
    return out;
}

void Report(benchmark::State& state, double ours, double peer, std::string const& text = Answer())
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["ratio"] = peer / ours;
}

} // namespace

// The plain figure (kept:0) frees the previous tree before the next parse,
// which then pays for fresh pages; with kept:1 the previous tree goes only
// after the next one is built, so the parse finds the heap as a long-running
// program would. The goal uses the plain figure.
static void ParseTreeBesideRawExpat(benchmark::State& state)
{
    SetUpOnce();
    bool const kept = state.range(0) != 0;
    std::string const& text = Answer();
    double ours = 0;
    double peer = 0;
    std::unique_ptr<ox::xml::XmlNode> previous;
    for (auto _ : state) {
        peer += RawExpatSeconds(text);
        std::unique_ptr<ox::xml::XmlNode> root;
        double const seconds = OurParseSeconds(text, root);
        if (kept)
            previous = std::move(root);
        ours += seconds;
        state.SetIterationTime(seconds);
    }
    Report(state, ours, peer);
}
BENCHMARK(ParseTreeBesideRawExpat)->ArgName("kept")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// An element's declarations cost as attributes do: the ratio stays the same
// from 20,000 declarations to 40,000 and in either order.
static void ParseNamespacesBesideRawExpat(benchmark::State& state)
{
    SetUpOnce();
    int const count = static_cast<int>(state.range(0));
    std::string const text = NamespaceDeclarations(count, state.range(1) != 0);
    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        peer += RawExpatSeconds(text);
        std::unique_ptr<ox::xml::XmlNode> root;
        double const seconds = OurParseSeconds(text, root);
        if (std::distance(root->BeginNS(), root->EndNS()) != count) {
            state.SkipWithError("the declarations did not all arrive");
            return;
        }
        ours += seconds;
        state.SetIterationTime(seconds);
    }
    Report(state, ours, peer, text);
}
BENCHMARK(ParseNamespacesBesideRawExpat)
    ->ArgNames({ "declarations", "reversed" })
    ->ArgsProduct({ { 20000, 40000 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

static void ParseTreeBesidePugixml(benchmark::State& state)
{
    SetUpOnce();
    std::string const& text = Answer();
    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        pugi::xml_document doc;
        peer += PugiParseSeconds(text, doc);
        std::unique_ptr<ox::xml::XmlNode> root;
        double const seconds = OurParseSeconds(text, root);
        ours += seconds;
        state.SetIterationTime(seconds);
    }
    Report(state, ours, peer);
}
BENCHMARK(ParseTreeBesidePugixml)->UseManualTime()->Unit(benchmark::kMillisecond);

// Writing the same tree to memory, both sides producing the same text: the
// document without a declaration, one space of indentation per level (the
// peer ends with a line feed, which the setup allows for when it checks that
// the texts agree). With kept:1 (the goal's figure) each side appends to a
// string kept from the previous round, so only the writing is timed; with
// kept:0 each round starts from an empty string, as a caller writing one
// document does: we reserve what we need up front, the peer's string grows as
// it goes.
static void WriteBesidePugixml(benchmark::State& state)
{
    bool const kept = state.range(0) != 0;
    SetUpOnce();
    std::string const& text = Answer();
    std::unique_ptr<ox::xml::XmlNode> root;
    OurParseSeconds(text, root);
    pugi::xml_document doc;
    PugiParseSeconds(text, doc);
    unsigned const flags = pugi::format_indent | pugi::format_no_declaration;
    StringWriter keptWriter;
    std::string keptOut;
    doc.save(keptWriter, " ", flags);
    root->AppendTo(keptOut, 0);
    if (keptWriter.out != keptOut + '\n') {
        state.SkipWithError("the two writers disagree on the text");
        return;
    }
    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (kept) {
            keptWriter.out.clear();
            doc.save(keptWriter, " ", flags);
        } else {
            StringWriter writer;
            doc.save(writer, " ", flags);
            benchmark::DoNotOptimize(writer.out.data());
        }
        peer += std::chrono::duration<double>(Clock::now() - start).count();

        start = Clock::now();
        if (kept) {
            keptOut.clear();
            root->AppendTo(keptOut, 0);
            benchmark::DoNotOptimize(keptOut.data());
        } else {
            std::string const written = root->Write();
            benchmark::DoNotOptimize(written.data());
        }
        double const seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ours += seconds;
        state.SetIterationTime(seconds);
    }
    Report(state, ours, peer);
}
BENCHMARK(WriteBesidePugixml)->ArgName("kept")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
