// The stream block codec beside LZ4 on the mixed corpus (headers, text, ELF
// files), in 100,000-byte blocks through one stream state: the size the
// sockets use it at. LZ4 runs both on independent blocks and streaming with
// its 64 KB dictionary, the nearest thing to a stream state it has. Every
// case first checks that its side's blocks expand back to the input, and the
// ratios (ours over LZ4 streaming, the nearest peer) come from every
// repetition. One CPU.
#include "groundwork/compress/quicklz.h"

#include "mixedcorpus.h"
#include "support/outputcheck.h"
#include "support/ratio.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t kBlock = 100000;

using Bytes = std::vector<uint8_t>;

size_t Blocks() { return bench::MixedCorpus().size() / kBlock; }

char const* BlockAt(size_t index)
{
    return reinterpret_cast<char const*>(bench::MixedCorpus().data() + index * kBlock);
}

void Report(benchmark::State& state, size_t compressed)
{
    size_t const bytes = Blocks() * kBlock;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    if (compressed != 0)
        state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(bytes);
}

std::vector<Bytes> QuickLzBlocks()
{
    std::vector<Bytes> blocks;
    std::vector<char> scratch(quicklz::kScratchSize, 0);
    for (size_t i = 0; i < Blocks(); ++i) {
        Bytes block(kBlock + quicklz::kCompressionReserve);
        block.resize(qlz_compress(BlockAt(i), reinterpret_cast<char*>(block.data()), kBlock, scratch.data()));
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::vector<std::vector<char>> Lz4Blocks()
{
    std::vector<std::vector<char>> blocks;
    for (size_t i = 0; i < Blocks(); ++i) {
        std::vector<char> block(static_cast<size_t>(LZ4_compressBound(kBlock)));
        block.resize(static_cast<size_t>(
            LZ4_compress_default(BlockAt(i), block.data(), kBlock, static_cast<int>(block.size()))));
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::vector<std::vector<char>> Lz4StreamBlocks()
{
    std::vector<std::vector<char>> blocks;
    LZ4_stream_t stream {};
    LZ4_resetStream_fast(&stream);
    for (size_t i = 0; i < Blocks(); ++i) {
        std::vector<char> block(static_cast<size_t>(LZ4_compressBound(kBlock)));
        block.resize(static_cast<size_t>(
            LZ4_compress_fast_continue(&stream, BlockAt(i), block.data(), kBlock, static_cast<int>(block.size()), 1)));
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// Every block expands back to its input, through one fresh stream state.
void CheckQuickLz(std::vector<Bytes> const& blocks)
{
    std::vector<uint8_t> output(kBlock);
    std::vector<char> scratch(quicklz::kScratchSize, 0);
    bench::Require(blocks.size() == Blocks() && Blocks() > 0, "the corpus is empty");
    for (size_t i = 0; i < blocks.size(); ++i)
        bench::Require(
            quicklz::Decompress(blocks[i].data(), blocks[i].size(), output.data(), output.size(), scratch.data())
                    == kBlock
                && std::memcmp(output.data(), BlockAt(i), kBlock) == 0,
            "a stream block did not expand back to its input");
}

void CheckLz4Blocks(std::vector<std::vector<char>> const& blocks)
{
    std::vector<char> output(kBlock);
    for (auto const& block : blocks)
        bench::Require(LZ4_decompress_safe(block.data(), output.data(), static_cast<int>(block.size()), kBlock)
                    == static_cast<int>(kBlock)
                && std::memcmp(output.data(), BlockAt(size_t(&block - blocks.data())), kBlock) == 0,
            "an LZ4 block did not expand back to its input");
}

void CheckLz4Stream(std::vector<std::vector<char>> const& blocks)
{
    std::vector<char> output(blocks.size() * kBlock);
    LZ4_streamDecode_t decode {};
    LZ4_setStreamDecode(&decode, nullptr, 0);
    for (size_t i = 0; i < blocks.size(); ++i)
        bench::Require(LZ4_decompress_safe_continue(&decode, blocks[i].data(), output.data() + i * kBlock,
                           static_cast<int>(blocks[i].size()), kBlock)
                == static_cast<int>(kBlock),
            "an LZ4 stream block did not expand");
    bench::Require(
        std::memcmp(output.data(), BlockAt(0), output.size()) == 0, "the LZ4 stream did not expand back to its input");
}

void QuickLzCompress(benchmark::State& state)
{
    CheckQuickLz(QuickLzBlocks());
    std::vector<char> block(kBlock + quicklz::kCompressionReserve);
    std::vector<char> scratch(quicklz::kScratchSize);
    size_t compressed = 0;
    for (auto _ : state) {
        std::fill(scratch.begin(), scratch.end(), 0);
        compressed = 0;
        for (size_t i = 0; i < Blocks(); ++i)
            compressed += qlz_compress(BlockAt(i), block.data(), kBlock, scratch.data());
    }
    Report(state, compressed);
}
BENCHMARK(QuickLzCompress)->Unit(benchmark::kMillisecond);

void Lz4CompressBlocks(benchmark::State& state)
{
    CheckLz4Blocks(Lz4Blocks());
    std::vector<char> block(static_cast<size_t>(LZ4_compressBound(kBlock)));
    size_t compressed = 0;
    for (auto _ : state) {
        compressed = 0;
        for (size_t i = 0; i < Blocks(); ++i)
            compressed += static_cast<size_t>(
                LZ4_compress_default(BlockAt(i), block.data(), kBlock, static_cast<int>(block.size())));
    }
    Report(state, compressed);
}
BENCHMARK(Lz4CompressBlocks)->Unit(benchmark::kMillisecond);

void Lz4CompressStreaming(benchmark::State& state)
{
    CheckLz4Stream(Lz4StreamBlocks());
    std::vector<char> block(static_cast<size_t>(LZ4_compressBound(kBlock)));
    size_t compressed = 0;
    for (auto _ : state) {
        compressed = 0;
        LZ4_stream_t stream {};
        LZ4_resetStream_fast(&stream);
        // The input stays in place, so the previous 64 KB are the dictionary.
        for (size_t i = 0; i < Blocks(); ++i)
            compressed += static_cast<size_t>(LZ4_compress_fast_continue(
                &stream, BlockAt(i), block.data(), kBlock, static_cast<int>(block.size()), 1));
    }
    Report(state, compressed);
}
BENCHMARK(Lz4CompressStreaming)->Unit(benchmark::kMillisecond);

void QuickLzExpand(benchmark::State& state)
{
    auto const blocks = QuickLzBlocks();
    CheckQuickLz(blocks);
    std::vector<uint8_t> output(kBlock);
    std::vector<char> scratch(quicklz::kScratchSize);
    for (auto _ : state) {
        std::fill(scratch.begin(), scratch.end(), 0);
        for (auto const& block : blocks)
            benchmark::DoNotOptimize(
                quicklz::Decompress(block.data(), block.size(), output.data(), output.size(), scratch.data()));
    }
    Report(state, 0);
}
BENCHMARK(QuickLzExpand)->Unit(benchmark::kMillisecond);

void Lz4ExpandBlocks(benchmark::State& state)
{
    auto const blocks = Lz4Blocks();
    CheckLz4Blocks(blocks);
    std::vector<char> output(kBlock);
    for (auto _ : state) {
        for (auto const& block : blocks)
            benchmark::DoNotOptimize(
                LZ4_decompress_safe(block.data(), output.data(), static_cast<int>(block.size()), kBlock));
    }
    Report(state, 0);
}
BENCHMARK(Lz4ExpandBlocks)->Unit(benchmark::kMillisecond);

void Lz4ExpandStreaming(benchmark::State& state)
{
    auto const blocks = Lz4StreamBlocks();
    CheckLz4Stream(blocks);
    // One output buffer keeps the previous block addressable, as the
    // streaming decoder needs.
    std::vector<char> output(blocks.size() * kBlock);
    for (auto _ : state) {
        LZ4_streamDecode_t decode {};
        LZ4_setStreamDecode(&decode, nullptr, 0);
        size_t at = 0;
        for (auto const& block : blocks) {
            benchmark::DoNotOptimize(LZ4_decompress_safe_continue(
                &decode, block.data(), output.data() + at, static_cast<int>(block.size()), kBlock));
            at += kBlock;
        }
    }
    Report(state, 0);
}
BENCHMARK(Lz4ExpandStreaming)->Unit(benchmark::kMillisecond);

// Time ratios: the speed ratio is their inverse (goal for the expansion: at
// least 0.23 of LZ4 streaming's speed, a time ratio of at most 4.35).
BENCH_RATIO(QuickLzExpand, Lz4ExpandStreaming);
// CPU time as well: the host is shared, and a case that waited for the CPU
// shows it in its wall time only.
BENCH_RATIO(QuickLzExpand, Lz4ExpandStreaming, bench::Measure::CpuTime);
BENCH_RATIO(QuickLzCompress, Lz4CompressStreaming);

} // namespace
