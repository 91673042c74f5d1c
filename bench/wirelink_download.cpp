// A 200 MB file from nginx on loopback through CDownloadManager, driven the
// way a frame loop drives it in the socket-wait mode (one Update, then one
// ticker pass that waits for the socket), beside libcurl fetching the same
// file into the same folder. Compare the bytes_per_second of the two.
// The goal is for one CPU: run pinned (taskset -c <cpu>); nginx is started by
// the bench and inherits the pin, so each side shares that CPU with it.
#include "wirelink/http/downloadmanager.h"
#include "wirelink/socket/socketticker.h"
#include "wirelink/tests/nginxserver.h"

#include "groundwork/core/tick.h"
#include "groundwork/testing/hostglobals.h"
#include "platform/system/clock.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <curl/curl.h>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr size_t FileSize = 200u * 1000u * 1000u;

struct Environment {
    Environment()
    {
        if (!nginx.Ready())
            return;
        std::string bytes(FileSize, '\0');
        uint32_t state = 7;
        for (size_t i = 0; i < bytes.size(); i += 4) {
            state = state * 1103515245u + 12345u;
            bytes[i] = static_cast<char>(state >> 24);
        }
        nginx.Serve("big.bin", bytes);
        ready = true;
    }
    std::string Output(char const* name) const { return folder / name; }

    HostGlobals host;
    NginxServer nginx;
    ScratchFolder folder;
    bool ready { false };
};

Environment& Env()
{
    static Environment environment;
    return environment;
}

// The frame loop's pacer forces a 20 ms sleep after more than 5 frames in a
// row that took no longer than 20 ms; `paced` adds that sleep to show its cost.
void Download(benchmark::State& state, bool paced)
{
    Environment& env = Env();
    if (!env.ready) {
        state.SkipWithError("nginx could not start");
        return;
    }
    std::string const out = env.Output("manager.bin");
    for (auto _ : state) {
        DownloadManager::CDownloadManager manager;
        manager.AddSite("http://127.0.0.1:" + std::to_string(env.nginx.Port()), "/", 5000, 5000);
        manager.AddFile(out, "big.bin", 0, 0);
        int shortFrames = 0;
        while (!manager.IsDone()) {
            Tick const frame(true);
            manager.Update();
            while (manager.IsDownloadedNote()) {
                uint32_t time = 0;
                uint32_t end = 0;
                int32_t flag = 0;
                std::string local;
                std::string remote;
                manager.GetDownloadedNote(time, flag, end, local, remote);
                if (end != FileSize)
                    state.SkipWithError("short download");
                manager.RemoveFinishedFile(local);
            }
            SocketTicker(10);
            if (paced && frame.Elapsed() <= 20 && ++shortFrames > 5) {
                platform::SleepMilliseconds(20);
                shortFrames = 0;
            } else if (frame.Elapsed() > 20) {
                shortFrames = 0;
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize));
}

void BM_DownloadManager(benchmark::State& state) { Download(state, false); }

void BM_DownloadManagerPaced(benchmark::State& state) { Download(state, true); }

size_t WriteToFile(char* data, size_t size, size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

void BM_Curl(benchmark::State& state)
{
    Environment& env = Env();
    if (!env.ready) {
        state.SkipWithError("nginx could not start");
        return;
    }
    std::string const out = env.Output("curl.bin");
    std::string const url = "http://127.0.0.1:" + std::to_string(env.nginx.Port()) + "/big.bin";
    for (auto _ : state) {
        FILE* file = std::fopen(out.c_str(), "wb");
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
        if (curl_easy_perform(curl) != CURLE_OK)
            state.SkipWithError("curl failed");
        curl_easy_cleanup(curl);
        std::fclose(file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize));
}

} // namespace

BENCHMARK(BM_DownloadManager)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_DownloadManagerPaced)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
