// The block compressor beside libbz2 at level 9 on the mixed corpus (headers,
// text, ELF files), cut into pieces the size of an archive entry or a packed module
// (the argument, in KiB). Counters: "ratio" is output size / input size,
// "left_out" the pieces measured by neither codec (below; for pieces joined
// from 1 MiB ones, those 1 MiB pieces).
//
// A piece in which two stretches share more than the sort's depth limit does
// not compress at all (the archive writer packs such an entry with LZSS
// instead); both codecs leave it out, so that they measure the same bytes.
// Every other failure, and an expansion that does not give the piece back,
// stops the case with an error.
#include "groundwork/compress/zzip.h"
#include "groundwork/compress/zzipformat.h"
#include "groundwork/core/memory.h"

#include "mixedcorpus.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Piece = std::vector<uint8_t>;

struct Pieces {
    std::vector<Piece> pieces;
    size_t leftOut = 0;
    std::string error; // empty when every piece either compressed or was left out
};

// Compresses one piece; false with the engine's code when it fails.
bool ZZipCompress(CZZip& zzip, Piece const& piece, Piece& block, int32_t& error)
{
    uint32_t length = static_cast<uint32_t>(piece.size());
    auto* buffer = static_cast<uint8_t*>(xAllocMem(length + zzip.ExtraBytesNeededForCompression()));
    std::memcpy(buffer, piece.data(), length);
    bool const packed = zzip.CompressBuffer(&buffer, length, 1, 0) == 1;
    error = zzip.GetLastError();
    if (packed)
        block.assign(buffer, buffer + length);
    xFreeMem(buffer);
    return packed;
}

bool ZZipExpand(CZZip& zzip, Piece const& block, Piece* out)
{
    uint32_t length = static_cast<uint32_t>(block.size());
    auto* buffer = new uint8_t[length];
    std::memcpy(buffer, block.data(), length);
    bool const expanded = zzip.ExpandBuffer(&buffer, length, 0) == 1;
    if (expanded && out)
        out->assign(buffer, buffer + length);
    delete[] buffer;
    return expanded;
}

Pieces CutCorpus(size_t pieceSize);

constexpr size_t kWholeCut = 1u << 20;

// Pieces above 1 MiB: the corpus repeats stretches of several hundred KiB
// (generated GL headers, keyboard tables) a few MiB apart, so no 8 MiB
// stretch of it sorts. Such a piece is built from the 1 MiB pieces that sort,
// in corpus order, each kept only where the growing piece still sorts.
Pieces Join(size_t pieceSize)
{
    Pieces small = CutCorpus(kWholeCut);
    if (!small.error.empty())
        return small;
    Pieces joined;
    joined.leftOut = small.leftOut;
    CZZip zzip;
    Piece block;
    Piece growing;
    for (auto const& piece : small.pieces) {
        size_t const before = growing.size();
        growing.insert(growing.end(), piece.begin(), piece.end());
        int32_t error = 0;
        if (ZZipCompress(zzip, growing, block, error)) {
            if (growing.size() == pieceSize) {
                joined.pieces.push_back(std::move(growing));
                growing.clear();
            }
        } else if (error == zzip::kTooDeep) {
            growing.resize(before);
            ++joined.leftOut;
        } else {
            joined.error = "a joined piece failed with " + std::to_string(error);
            return joined;
        }
    }
    if (joined.pieces.empty())
        joined.error = "no piece to measure";
    return joined;
}

// The pieces of each size, made once: cutting and joining compress them all.
Pieces const& Cut(size_t pieceSize)
{
    static std::map<size_t, Pieces> made;
    auto found = made.find(pieceSize);
    if (found == made.end())
        found = made.emplace(pieceSize, pieceSize > kWholeCut ? Join(pieceSize) : CutCorpus(pieceSize)).first;
    return found->second;
}

// The corpus cut into pieces of `pieceSize` bytes, without those the block
// compressor cannot sort.
Pieces CutCorpus(size_t pieceSize)
{
    auto const& corpus = bench::MixedCorpus();
    Pieces cut;
    CZZip zzip;
    Piece block;
    for (size_t at = 0; at + pieceSize <= corpus.size(); at += pieceSize) {
        Piece piece(
            corpus.begin() + static_cast<ptrdiff_t>(at), corpus.begin() + static_cast<ptrdiff_t>(at + pieceSize));
        int32_t error = 0;
        if (ZZipCompress(zzip, piece, block, error)) {
            cut.pieces.push_back(std::move(piece));
        } else if (error == zzip::kTooDeep) {
            ++cut.leftOut;
        } else {
            cut.error = "the piece at " + std::to_string(at) + " failed with " + std::to_string(error);
            break;
        }
    }
    if (cut.pieces.empty() && cut.error.empty())
        cut.error = "no piece to measure";
    return cut;
}

size_t Total(std::vector<Piece> const& pieces)
{
    size_t total = 0;
    for (auto const& piece : pieces)
        total += piece.size();
    return total;
}

bool Bzip2Compress(Piece const& piece, Piece& out)
{
    out.resize(piece.size() + piece.size() / 100 + 600);
    unsigned length = static_cast<unsigned>(out.size());
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &length,
            const_cast<char*>(reinterpret_cast<char const*>(piece.data())), static_cast<unsigned>(piece.size()), 9, 0,
            0)
        != BZ_OK)
        return false;
    out.resize(length);
    return true;
}

bool Bzip2Expand(Piece const& block, Piece& out, size_t size)
{
    out.resize(size);
    unsigned length = static_cast<unsigned>(out.size());
    return BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &length,
               const_cast<char*>(reinterpret_cast<char const*>(block.data())), static_cast<unsigned>(block.size()), 0,
               0)
        == BZ_OK
        && length == size;
}

// The pieces of this case, or false after stopping it with the reason.
bool Prepare(benchmark::State& state, Pieces& cut)
{
    cut = Cut(static_cast<size_t>(state.range(0)) << 10);
    if (!cut.error.empty()) {
        state.SkipWithError(cut.error.c_str());
        return false;
    }
    return true;
}

void Report(benchmark::State& state, Pieces const& cut, size_t output)
{
    size_t const input = Total(cut.pieces);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input));
    state.counters["ratio"] = static_cast<double>(output) / static_cast<double>(input);
    state.counters["left_out"] = static_cast<double>(cut.leftOut);
}

void ZZipCompressPieces(benchmark::State& state)
{
    Pieces cut;
    if (!Prepare(state, cut))
        return;
    CZZip zzip;
    Piece block;
    size_t output = 0;
    for (auto _ : state) {
        output = 0;
        for (auto const& piece : cut.pieces) {
            int32_t error = 0;
            if (!ZZipCompress(zzip, piece, block, error)) {
                state.SkipWithError("compression failed");
                return;
            }
            output += block.size();
        }
    }
    Report(state, cut, output);
}

void Bzip2CompressPieces(benchmark::State& state)
{
    Pieces cut;
    if (!Prepare(state, cut))
        return;
    Piece block;
    size_t output = 0;
    for (auto _ : state) {
        output = 0;
        for (auto const& piece : cut.pieces) {
            if (!Bzip2Compress(piece, block)) {
                state.SkipWithError("compression failed");
                return;
            }
            output += block.size();
        }
    }
    Report(state, cut, output);
}

void ZZipExpandPieces(benchmark::State& state)
{
    Pieces cut;
    if (!Prepare(state, cut))
        return;
    CZZip zzip;
    std::vector<Piece> blocks(cut.pieces.size());
    Piece out;
    for (size_t i = 0; i < cut.pieces.size(); ++i) {
        int32_t error = 0;
        if (!ZZipCompress(zzip, cut.pieces[i], blocks[i], error) || !ZZipExpand(zzip, blocks[i], &out)
            || out != cut.pieces[i]) {
            state.SkipWithError("a piece does not come back");
            return;
        }
    }
    for (auto _ : state) {
        for (auto const& block : blocks) {
            if (!ZZipExpand(zzip, block, nullptr)) {
                state.SkipWithError("expansion failed");
                return;
            }
        }
    }
    Report(state, cut, Total(blocks));
}

void Bzip2ExpandPieces(benchmark::State& state)
{
    Pieces cut;
    if (!Prepare(state, cut))
        return;
    std::vector<Piece> blocks(cut.pieces.size());
    size_t const size = static_cast<size_t>(state.range(0)) << 10;
    Piece out;
    for (size_t i = 0; i < cut.pieces.size(); ++i) {
        if (!Bzip2Compress(cut.pieces[i], blocks[i]) || !Bzip2Expand(blocks[i], out, size) || out != cut.pieces[i]) {
            state.SkipWithError("a piece does not come back");
            return;
        }
    }
    for (auto _ : state) {
        for (auto const& block : blocks) {
            if (!Bzip2Expand(block, out, size)) {
                state.SkipWithError("expansion failed");
                return;
            }
        }
    }
    Report(state, cut, Total(blocks));
}

BENCHMARK(ZZipCompressPieces)->Arg(256)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);
BENCHMARK(Bzip2CompressPieces)->Arg(256)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);
BENCHMARK(ZZipExpandPieces)->Arg(256)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);
BENCHMARK(Bzip2ExpandPieces)->Arg(256)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

} // namespace
