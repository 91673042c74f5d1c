/*
 * Turns a sequence of symbols 0 to 2 into arithmetic code and back, learning the frequencies as it
 * goes. For each symbol both directions ask TernaryModel for the current Layout, code or decode
 * within it, then pass the symbol to Update, which adjusts the counts and selects the next model.
 * The counts are not stored in the code, so the two sides stay in step only by making the same
 * updates in the same order.
 */
#include "groundwork/compress/zzipternarycoder.h"

#include "groundwork/compress/zziparithmetic.h"

#include <array>

namespace zzip {
namespace {

    // Indexed by the last three symbols as base-3 digits, the oldest most significant: 0, 1, 2 is
    // context 5 and so model 8. Contexts may share a model, but model 0 serves only three zeros
    // and model 13 only three twos.
    constexpr std::array<uint8_t, 27> kModelOfContext
        = { 0, 1, 7, 2, 3, 8, 4, 10, 9, 2, 12, 11, 2, 3, 8, 5, 5, 9, 4, 7, 8, 4, 10, 9, 6, 6, 13 };
    constexpr std::array<uint32_t, 14> kLimit = { 256, 96, 128, 128, 144, 144, 144, 144, 144, 144, 144, 128, 128, 256 };
    // While only zeros have been seen since the last reset the models may grow
    // much further before halving.
    constexpr uint32_t kZeroRunLimit = 8192;

    // The per-block state: counts per model, the zero-run flag and the context.
    class TernaryModel {
    public:
        // The current model's intervals, most frequent symbol on top: the
        // bottom symbol holds [0, lower), the middle one [lower, upper), the
        // top one [upper, total).
        struct Layout {
            uint32_t bottom;
            uint32_t middle;
            uint32_t top;
            uint32_t lower;
            uint32_t upper;
            uint32_t total;
        };

        [[nodiscard]] Layout Current() const
        {
            auto const& counts = m_counts[m_model];
            // The added 1 gives an unseen symbol an interval too, so it can still be coded. Counts
            // 4, 0, 9 become 5, 1, 10: symbol 1 gets [0, 1), symbol 0 [1, 6) and symbol 2 [6, 16).
            uint32_t const f[3] = { counts[0] + 1, counts[1] + 1, counts[2] + 1 };
            uint32_t top = 0;
            uint32_t middle = 1;
            uint32_t bottom = 2;
            if (f[0] < f[1]) {
                if (f[0] >= f[2])
                    top = 1, middle = 0, bottom = 2;
                else if (f[1] < f[2])
                    top = 2, middle = 1, bottom = 0;
                else
                    top = 1, middle = 2, bottom = 0;
            } else if (f[1] < f[2]) {
                if (f[2] < f[0])
                    top = 0, middle = 2, bottom = 1;
                else
                    top = 2, middle = 0, bottom = 1;
            }
            uint32_t const lower = f[bottom];
            uint32_t const upper = lower + f[middle];
            return { bottom, middle, top, lower, upper, upper + f[top] };
        }

        void Update(uint32_t symbol, uint32_t total)
        {
            auto& counts = m_counts[m_model];
            // A zero after three zeros, with the flag clear, starts a zero run: the old counts
            // lose half their weight and zero gains 3. The flag holds only while the context stays
            // at three zeros, so the larger limit affects model 0 alone.
            if (m_zeroRun == 0 && m_model == 0 && symbol == 0) {
                counts[0] = counts[0] / 2 + 3;
                counts[1] /= 2;
                counts[2] /= 2;
                m_zeroRun = 1;
            } else {
                // Cleared before the limit is chosen, so the symbol that ends a zero run already
                // shrinks an overgrown model: a total of 300 is halved here, because 256 applies
                // again.
                if (symbol != 0)
                    m_zeroRun = 0;
                if (total > (m_zeroRun ? kZeroRunLimit : kLimit[m_model])) {
                    counts[0] /= 2;
                    counts[1] /= 2;
                    counts[2] /= 2;
                }
                counts[symbol] += 2;
            }
            m_context = kNextContext[m_context][symbol];
            m_model = kModelOfContext[m_context];
        }

    private:
        static constexpr std::array<std::array<uint8_t, 3>, 27> kNextContext = [] {
            std::array<std::array<uint8_t, 3>, 27> next {};
            // The remainder drops the oldest symbol: context 5 (0, 1, 2) followed by 1 gives 16
            // (1, 2, 1).
            for (uint32_t context = 0; context < 27; ++context)
                for (uint32_t symbol = 0; symbol < 3; ++symbol)
                    next[context][symbol] = static_cast<uint8_t>((context * 3 + symbol) % 27);
            return next;
        }();

        std::array<std::array<uint32_t, 3>, 14> m_counts {};
        uint32_t m_zeroRun { 1 };
        uint32_t m_context { 0 };
        uint32_t m_model { 0 };
    };

} // namespace

void TernaryCoder::Encode(uint8_t const* symbols, uint32_t count, std::vector<uint8_t>& out)
{
    ArithmeticEncoder encoder(out);
    TernaryModel model;
    for (uint32_t i = 0; i < count; ++i) {
        TernaryModel::Layout const layout = model.Current();
        // Symbols must be below 3, because Update uses them as an index.
        uint32_t const symbol = symbols[i];
        if (symbol == layout.top)
            encoder.EncodeTop(layout.upper, layout.total);
        else if (symbol == layout.bottom)
            encoder.EncodeBottom(layout.lower, layout.total);
        else
            encoder.Encode(layout.lower, layout.upper, layout.total);
        model.Update(symbol, layout.total);
    }
    encoder.Finish();
}

// When this returns false, the symbols before the last have already been written. A count of 0
// returns true without decoding anything.
bool TernaryCoder::Decode(uint8_t const* code, uint32_t size, uint8_t* symbols, uint32_t count)
{
    ArithmeticDecoder decoder(code, size);
    TernaryModel model;
    for (uint32_t i = 0; i < count; ++i) {
        TernaryModel::Layout const layout = model.Current();
        decoder.Begin(layout.total);
        // The decoder only ever runs further, so asking before the last
        // symbol answers for every symbol before it too.
        if (i + 1 == count && decoder.Overrun())
            return false;
        // The intervals cover [0, total), where the decoder's target always lies.
        uint32_t symbol;
        if (decoder.Below(layout.lower)) {
            symbol = layout.bottom;
            decoder.ConsumeBottom(layout.lower, layout.total);
        } else if (decoder.Below(layout.upper)) {
            symbol = layout.middle;
            decoder.Consume(layout.lower, layout.upper, layout.total);
        } else {
            symbol = layout.top;
            decoder.ConsumeTop(layout.upper, layout.total);
        }
        model.Update(symbol, layout.total);
        symbols[i] = static_cast<uint8_t>(symbol);
    }
    return true;
}

} // namespace zzip
