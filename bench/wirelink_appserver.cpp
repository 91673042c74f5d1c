// One 1 KB request answered with 400 KB of XML by a server thread on loopback,
// on a kept-alive connection: through AppServerComm's own path beside libcurl
// posting the same request to the same server. Also the LZSS-framed answer
// and a whole blocking Ask.
// The goal is for one CPU: run pinned (taskset -c <cpu>), so that the server
// thread and the client share it, for both sides alike.
#include "groundwork/frame/framepacer.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/appserver/appservercomm.h"
#include "wirelink/appserver/appserverrequest.h"
#include "wirelink/testing/appservertestserver.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

namespace {

std::string const& AnswerXML()
{
    // Built on the first call and then shared. C++ lets one thread run the initialiser while
    // others wait, so the client and a server thread may both ask first.
    static std::string const xml = [] {
        std::string text = "<Bench.Answer>";
        // Stops after the item that reaches 409,600 bytes, so the text ends slightly above 400 KB.
        for (int i = 0; text.size() < 400 * 1024; ++i)
            text += "<Item><Id>" + std::to_string(i) + "</Id><Name>entry number " + std::to_string(i * 7919)
                + "</Name></Item>";
        return text + "</Bench.Answer>";
    }();
    return xml;
}

std::string const& RequestXML()
{
    // 14 + 1000 + 15 = 1029 bytes, the same for each benchmark here.
    static std::string const xml = "<Bench.Answer>" + std::string(1000, 'q') + "</Bench.Answer>";
    return xml;
}

ScriptedAppServer::Reply Answer(bool compress)
{
    return ScriptedAppServer::Reply { { ScriptedAppServer::Answer { AnswerXML(), compress } } };
}

// Connects once before the timed loop; each pass then sends the request and collects the answer
// over that same connection.
void RoundTrips(benchmark::State& state, bool compress)
{
    // Declared first, so it exists before the server and the comm and is destroyed after them.
    HostGlobals globals;
    ScriptedAppServer server([compress](ScriptedAppServer::Request const&) { return Answer(compress); });
    AppServerComm comm;
    comm.Init(AppServerRequest::kHeaderTemplate, "HTTP", "\r\n\r\n", false);
    AppServerConnectInfo settings;
    settings.Init("127.0.0.1", server.Port());
    if (!comm.Connect(settings, true)) {
        state.SkipWithError("no connection");
        return;
    }
    AppServerCommData request;
    request.SetXML(RequestXML().c_str(), false);
    for (auto _ : state) {
        bool done = false;
        comm.PrepareSendBuffer(true);
        comm.SetSendData(request, true, true, false);
        // A call may return true with the request only partly sent, so it is repeated until `done`
        // is set; false ends the benchmark.
        while (!done)
            if (!comm.SendData(done, true)) {
                state.SkipWithError("send failed");
                return;
            }
        comm.PrepareReceiveBuffer();
        bool complete = false;
        while (!complete) {
            if (!comm.ReceiveData(1000, complete, false)) {
                state.SkipWithError("receive failed");
                return;
            }
            // Waiting for the socket instead of spinning leaves the CPU to the server thread when
            // both are pinned to one.
            if (!complete)
                comm.GetTransport()->WaitForReadEvent(1000);
        }
        // Taking the answer out of the comm is inside the timed loop and counts towards the
        // figure.
        AppServerCommData answer;
        comm.GetReceiveData(answer);
        benchmark::DoNotOptimize(answer.GetXMLSize());
    }
    state.SetItemsProcessed(state.iterations());
    // Counts the XML and not the bytes on the wire, so the plain and framed rates can be compared.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(AnswerXML().size()));
}

void BM_AppServerCommPlain(benchmark::State& state) { RoundTrips(state, false); }
void BM_AppServerCommFramed(benchmark::State& state) { RoundTrips(state, true); }

// libcurl takes a return value other than the number of bytes it offered as an error and ends the
// transfer, hence the full product.
size_t Collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void BM_CurlPlain(benchmark::State& state)
{
    ScriptedAppServer server([](ScriptedAppServer::Request const&) { return Answer(false); });
    // One handle serves all passes, because libcurl keeps the connection with the handle and
    // reuses it, as the comm does with its own.
    CURL* curl = curl_easy_init();
    std::string const url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/dummy.xml";
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, "SOAPAction: \"\"");
    // A header without a value is removed, so libcurl does not ask for a "100 Continue" and wait
    // for it before sending the body.
    headers = curl_slist_append(headers, "Expect:");
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps only the pointer; the static string behind RequestXML outlives the handle.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, RequestXML().c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(RequestXML().size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        // Without this the answers would pile up and the size check would fail on the second pass.
        body.clear();
        if (curl_easy_perform(curl) != CURLE_OK || body.size() != AnswerXML().size()) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    // The handle refers to this list during each transfer, so it is freed only after the last one.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(AnswerXML().size()));
}

// A whole blocking Ask, which sleeps the frame time whenever a pass changes
// no state.
void BM_AppServerRequestBlockingAsk(benchmark::State& state)
{
    HostGlobals globals;
    // The argument is the frame time, 0 or 16; comparing the two shows what the sleeps add to an
    // Ask.
    SetMinimumFrameTime(static_cast<int32_t>(state.range(0)));
    ScriptedAppServer server([](ScriptedAppServer::Request const&) { return Answer(false); });
    AppServerRequest request;
    AppServerConnectInfo settings;
    settings.Init("127.0.0.1", server.Port());
    settings.SetSendHTTP(true);
    request.Init(settings);
    AppServerCommData question;
    question.SetXML(RequestXML().c_str(), false);
    for (auto _ : state) {
        AppServerCommData answer;
        if (!request.Ask(question, "Bench.Answer", &answer, true)) {
            state.SkipWithError("ask failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Real time is used because the calling thread's CPU time would miss both the waiting and the
// server thread's work.
BENCHMARK(BM_AppServerCommPlain)->UseRealTime();
BENCHMARK(BM_CurlPlain)->UseRealTime();
BENCHMARK(BM_AppServerCommFramed)->UseRealTime();
BENCHMARK(BM_AppServerRequestBlockingAsk)->Arg(0)->Arg(16)->UseRealTime();

} // namespace
