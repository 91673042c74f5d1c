// The small-window compressor beside zlib (level 6 and inflate) on the mixed
// corpus (headers, text, ELF files), in the 64 KB pieces an archive entry or a message
// typically has.
#include "groundwork/compress/lzss.h"

#include "mixedcorpus.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Measures how fast LZSS and zlib level 6 compress and expand the same corpus, cut into equal
// pieces that are coded one by one. All four cases draw their input from Corpus(), which is built
// on first use and then shared. The two LZSS cases refuse to run unless RoundTrips() has seen
// every piece come back intact. The compress cases also report a packed-to-raw ratio, while the
// expand cases pack their pieces before the timed loop, so that only expansion is on the clock.
constexpr size_t kPiece = 64 * 1024;

// The mixed corpus, cut to whole pieces.
std::vector<uint8_t> const& Corpus()
{
    // A function-local static, so the copy is made once however many cases and repetitions ask for
    // it.
    static std::vector<uint8_t> const corpus = [] {
        auto const& mixed = bench::MixedCorpus();
        // Integer division drops the tail: 200,000 bytes would give 3 pieces, or 196,608 bytes.
        // The loops below rely on this, since each reads a full kPiece at every step.
        return std::vector<uint8_t>(
            mixed.begin(), mixed.begin() + static_cast<std::ptrdiff_t>(mixed.size() / kPiece * kPiece));
    }();
    return corpus;
}

// Every piece compressed and expanded once, before any timing: a fast coder
// that loses bytes would measure nothing.
bool RoundTrips()
{
    // The verdict is cached too, so the library calling a case several times with growing
    // iteration counts does not repeat the check.
    static bool const same = [] {
        auto const& corpus = Corpus();
        auto coder = std::make_unique<LZSS>();
        std::vector<uint8_t> packed(kPiece * 2);
        std::vector<uint8_t> out(kPiece);
        for (size_t at = 0; at < corpus.size(); at += kPiece) {
            // In and out: the raw size going in, the packed size coming back, which is then the
            // input length for ExpandBuffer. It has to be set afresh for each piece.
            uint32_t length = kPiece;
            if (!coder->CompressBuf(
                    corpus.data() + at, length, packed.data(), static_cast<uint32_t>(packed.size()), true))
                return false;
            uint32_t expanded = kPiece;
            // The size is compared before the bytes, so a short expansion fails even if what was
            // left in out from the previous piece happens to match.
            if (!coder->ExpandBuffer(packed.data(), length, out.data(), expanded, true) || expanded != kPiece
                || !std::equal(out.begin(), out.end(), corpus.begin() + static_cast<std::ptrdiff_t>(at)))
                return false;
        }
        return true;
    }();
    return same;
}

void LzssCompress(benchmark::State& state)
{
    if (!RoundTrips()) {
        state.SkipWithError("a piece did not come back whole from compress and expand");
        return;
    }
    auto const& corpus = Corpus();
    auto coder = std::make_unique<LZSS>();
    std::vector<uint8_t> out(kPiece * 2);
    size_t total = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < corpus.size(); at += kPiece) {
            uint32_t length = kPiece;
            // The output buffer is overwritten by each piece; just the packed length is kept.
            coder->CompressBuf(corpus.data() + at, length, out.data(), static_cast<uint32_t>(out.size()), true);
            total += length;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
    // The total grows over all iterations, so the raw size is multiplied by the iteration count as
    // well. 0.5 means packed to half.
    state.counters["ratio"] = static_cast<double>(total) / static_cast<double>(state.iterations() * corpus.size());
}
BENCHMARK(LzssCompress)->Unit(benchmark::kMillisecond);

void ZlibCompress(benchmark::State& state)
{
    auto const& corpus = Corpus();
    // compressBound gives zlib's worst case for one piece, so incompressible input still fits.
    std::vector<uint8_t> out(compressBound(kPiece));
    size_t total = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < corpus.size(); at += kPiece) {
            // compress2 reads this as the room available and overwrites it with the packed size,
            // hence the reset per piece.
            uLongf length = out.size();
            compress2(out.data(), &length, corpus.data() + at, kPiece, 6);
            total += length;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
    state.counters["ratio"] = static_cast<double>(total) / static_cast<double>(state.iterations() * corpus.size());
}
BENCHMARK(ZlibCompress)->Unit(benchmark::kMillisecond);

void LzssExpand(benchmark::State& state)
{
    if (!RoundTrips()) {
        state.SkipWithError("a piece did not come back whole from compress and expand");
        return;
    }
    auto const& corpus = Corpus();
    auto coder = std::make_unique<LZSS>();
    std::vector<std::vector<uint8_t>> pieces;
    for (size_t at = 0; at < corpus.size(); at += kPiece) {
        std::vector<uint8_t> piece(kPiece * 2);
        uint32_t length = kPiece;
        coder->CompressBuf(corpus.data() + at, length, piece.data(), static_cast<uint32_t>(piece.size()), true);
        // Trimmed to the packed size, because the timed loop passes piece.size() as the input
        // length.
        piece.resize(length);
        pieces.push_back(std::move(piece));
    }
    std::vector<uint8_t> out(kPiece);
    for (auto _ : state) {
        for (auto const& piece : pieces) {
            uint32_t length = kPiece;
            coder->ExpandBuffer(piece.data(), static_cast<uint32_t>(piece.size()), out.data(), length, true);
        }
    }
    // Counts expanded bytes, not packed ones, so that the rate can be set beside the zlib row
    // whatever ratio each coder reached.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
}
BENCHMARK(LzssExpand)->Unit(benchmark::kMillisecond);

void ZlibInflate(benchmark::State& state)
{
    auto const& corpus = Corpus();
    std::vector<std::vector<uint8_t>> pieces;
    for (size_t at = 0; at < corpus.size(); at += kPiece) {
        std::vector<uint8_t> piece(compressBound(kPiece));
        uLongf length = piece.size();
        compress2(piece.data(), &length, corpus.data() + at, kPiece, 6);
        piece.resize(length);
        pieces.push_back(std::move(piece));
    }
    std::vector<uint8_t> out(kPiece);
    for (auto _ : state) {
        for (auto const& piece : pieces) {
            uLongf length = out.size();
            uncompress(out.data(), &length, piece.data(), piece.size());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
}
BENCHMARK(ZlibInflate)->Unit(benchmark::kMillisecond);

} // namespace
