// The stream block codec beside LZ4 on the same chunks of system headers and
// libraries, which resemble the mixed text and binary the sockets carry.
#include "groundwork/compress/quicklz.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr size_t kChunk = 16 * 1024;

std::vector<char> const& Corpus()
{
    static std::vector<char> const corpus = [] {
        std::vector<char> data;
        for (char const* root : { "/usr/include", "/usr/lib/x86_64-linux-gnu" }) {
            std::error_code error;
            for (auto const& entry : std::filesystem::recursive_directory_iterator(root, error)) {
                if (data.size() >= (8u << 20))
                    break;
                if (!entry.is_regular_file(error) || entry.file_size(error) > (1u << 20))
                    continue;
                std::ifstream file(entry.path(), std::ios::binary);
                data.insert(data.end(), std::istreambuf_iterator<char>(file), {});
            }
        }
        data.resize(std::min<size_t>(data.size(), 8u << 20));
        return data;
    }();
    return corpus;
}

void QuickLzCompress(benchmark::State& state)
{
    auto const& corpus = Corpus();
    std::vector<char> block(kChunk + quicklz::kCompressionReserve);
    size_t compressed = 0;
    for (auto _ : state) {
        std::vector<char> scratch(quicklz::kScratchSize, 0);
        for (size_t at = 0; at + kChunk <= corpus.size(); at += kChunk)
            compressed += qlz_compress(corpus.data() + at, block.data(), kChunk, scratch.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (corpus.size() / kChunk * kChunk)));
    state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(state.iterations() * corpus.size());
}
BENCHMARK(QuickLzCompress)->Unit(benchmark::kMillisecond);

void Lz4Compress(benchmark::State& state)
{
    auto const& corpus = Corpus();
    std::vector<char> block(LZ4_compressBound(kChunk));
    size_t compressed = 0;
    for (auto _ : state) {
        LZ4_stream_t stream {};
        LZ4_resetStream_fast(&stream);
        for (size_t at = 0; at + kChunk <= corpus.size(); at += kChunk)
            compressed += static_cast<size_t>(LZ4_compress_fast_continue(
                &stream, corpus.data() + at, block.data(), kChunk, static_cast<int>(block.size()), 1));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (corpus.size() / kChunk * kChunk)));
    state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(state.iterations() * corpus.size());
}
BENCHMARK(Lz4Compress)->Unit(benchmark::kMillisecond);

void QuickLzExpand(benchmark::State& state)
{
    auto const& corpus = Corpus();
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<char> scratch(quicklz::kScratchSize, 0);
    for (size_t at = 0; at + kChunk <= corpus.size(); at += kChunk) {
        std::vector<uint8_t> block(kChunk + quicklz::kCompressionReserve);
        block.resize(qlz_compress(corpus.data() + at, reinterpret_cast<char*>(block.data()), kChunk, scratch.data()));
        blocks.push_back(std::move(block));
    }
    std::vector<uint8_t> output(kChunk);
    for (auto _ : state) {
        std::vector<char> expandScratch(quicklz::kScratchSize, 0);
        for (auto const& block : blocks)
            benchmark::DoNotOptimize(
                quicklz::Decompress(block.data(), block.size(), output.data(), output.size(), expandScratch.data()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blocks.size() * kChunk));
}
BENCHMARK(QuickLzExpand)->Unit(benchmark::kMillisecond);

void Lz4Expand(benchmark::State& state)
{
    auto const& corpus = Corpus();
    std::vector<std::vector<char>> blocks;
    LZ4_stream_t stream {};
    LZ4_resetStream_fast(&stream);
    // Keeps the previous chunk addressable, as the streaming decoder needs.
    for (size_t at = 0; at + kChunk <= corpus.size(); at += kChunk) {
        std::vector<char> block(LZ4_compressBound(kChunk));
        block.resize(static_cast<size_t>(LZ4_compress_fast_continue(
            &stream, corpus.data() + at, block.data(), kChunk, static_cast<int>(block.size()), 1)));
        blocks.push_back(std::move(block));
    }
    std::vector<char> output(blocks.size() * kChunk);
    for (auto _ : state) {
        LZ4_streamDecode_t decode {};
        LZ4_setStreamDecode(&decode, nullptr, 0);
        size_t at = 0;
        for (auto const& block : blocks) {
            benchmark::DoNotOptimize(LZ4_decompress_safe_continue(
                &decode, block.data(), output.data() + at, static_cast<int>(block.size()), kChunk));
            at += kChunk;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blocks.size() * kChunk));
}
BENCHMARK(Lz4Expand)->Unit(benchmark::kMillisecond);

} // namespace
