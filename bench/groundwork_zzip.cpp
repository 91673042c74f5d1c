// The block compressor beside libbz2 at level 9 on the mixed corpus (headers,
// text, ELF files), cut into pieces the size of an archive entry or a packed module
// (the argument, in KiB). Counters: "ratio" is output size / input size.
#include "groundwork/compress/zzip.h"
#include "groundwork/core/memory.h"

#include "mixedcorpus.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> const& Corpus() { return bench::MixedCorpus(); }

using Piece = std::vector<uint8_t>;

std::vector<Piece> Pieces(size_t pieceSize)
{
    auto const& corpus = Corpus();
    std::vector<Piece> pieces;
    for (size_t at = 0; at + pieceSize <= corpus.size(); at += pieceSize)
        pieces.emplace_back(
            corpus.begin() + static_cast<ptrdiff_t>(at), corpus.begin() + static_cast<ptrdiff_t>(at + pieceSize));
    return pieces;
}

size_t Total(std::vector<Piece> const& pieces)
{
    size_t total = 0;
    for (auto const& piece : pieces)
        total += piece.size();
    return total;
}

Piece ZZipCompress(CZZip& zzip, Piece const& piece)
{
    uint32_t length = static_cast<uint32_t>(piece.size());
    auto* buffer = static_cast<uint8_t*>(xAllocMem(length + zzip.ExtraBytesNeededForCompression()));
    std::memcpy(buffer, piece.data(), length);
    zzip.CompressBuffer(&buffer, length, 1, 0);
    Piece block(buffer, buffer + length);
    xFreeMem(buffer);
    return block;
}

Piece Bzip2Compress(Piece const& piece)
{
    Piece out(piece.size() + piece.size() / 100 + 600);
    unsigned length = static_cast<unsigned>(out.size());
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &length,
        const_cast<char*>(reinterpret_cast<char const*>(piece.data())), static_cast<unsigned>(piece.size()), 9, 0, 0);
    out.resize(length);
    return out;
}

void Report(benchmark::State& state, size_t input, size_t output)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input));
    state.counters["ratio"] = static_cast<double>(output) / static_cast<double>(input);
}

void ZZipCompressPieces(benchmark::State& state)
{
    auto const pieces = Pieces(static_cast<size_t>(state.range(0)) << 10);
    CZZip zzip;
    size_t output = 0;
    for (auto _ : state) {
        output = 0;
        for (auto const& piece : pieces)
            output += ZZipCompress(zzip, piece).size();
    }
    Report(state, Total(pieces), output);
}

void Bzip2CompressPieces(benchmark::State& state)
{
    auto const pieces = Pieces(static_cast<size_t>(state.range(0)) << 10);
    size_t output = 0;
    for (auto _ : state) {
        output = 0;
        for (auto const& piece : pieces)
            output += Bzip2Compress(piece).size();
    }
    Report(state, Total(pieces), output);
}

void ZZipExpandPieces(benchmark::State& state)
{
    auto const pieces = Pieces(static_cast<size_t>(state.range(0)) << 10);
    CZZip zzip;
    std::vector<Piece> blocks;
    for (auto const& piece : pieces)
        blocks.push_back(ZZipCompress(zzip, piece));
    for (auto _ : state) {
        for (auto const& block : blocks) {
            uint32_t length = static_cast<uint32_t>(block.size());
            auto* buffer = new uint8_t[length];
            std::memcpy(buffer, block.data(), length);
            if (!zzip.ExpandBuffer(&buffer, length, 0))
                state.SkipWithError("expansion failed");
            delete[] buffer;
        }
    }
    Report(state, Total(pieces), Total(blocks));
}

void Bzip2ExpandPieces(benchmark::State& state)
{
    auto const pieces = Pieces(static_cast<size_t>(state.range(0)) << 10);
    std::vector<Piece> blocks;
    for (auto const& piece : pieces)
        blocks.push_back(Bzip2Compress(piece));
    Piece out(static_cast<size_t>(state.range(0)) << 10);
    for (auto _ : state) {
        for (auto const& block : blocks) {
            unsigned length = static_cast<unsigned>(out.size());
            if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &length,
                    const_cast<char*>(reinterpret_cast<char const*>(block.data())), static_cast<unsigned>(block.size()),
                    0, 0)
                != BZ_OK)
                state.SkipWithError("expansion failed");
        }
    }
    Report(state, Total(pieces), Total(blocks));
}

BENCHMARK(ZZipCompressPieces)->Arg(256)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);
BENCHMARK(Bzip2CompressPieces)->Arg(256)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);
BENCHMARK(ZZipExpandPieces)->Arg(256)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);
BENCHMARK(Bzip2ExpandPieces)->Arg(256)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

} // namespace
