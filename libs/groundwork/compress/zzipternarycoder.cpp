#include "groundwork/compress/zzipternarycoder.h"

#include "groundwork/compress/zziparithmetic.h"

#include <array>

namespace zzip {
namespace {

    constexpr std::array<uint8_t, 27> kModelOfContext
        = { 0, 1, 7, 2, 3, 8, 4, 10, 9, 2, 12, 11, 2, 3, 8, 5, 5, 9, 4, 7, 8, 4, 10, 9, 6, 6, 13 };
    constexpr std::array<uint32_t, 14> kLimit = { 256, 96, 128, 128, 144, 144, 144, 144, 144, 144, 144, 128, 128, 256 };
    // While only zeros have been seen since the last reset the models may grow
    // much further before halving.
    constexpr uint32_t kZeroRunLimit = 8192;

    // The per-block state: counts per model, the zero-run flag and the context.
    class TernaryModel {
    public:
        struct Interval {
            uint32_t low;
            uint32_t high;
        };

        // Lays out the three intervals of the current model, most frequent
        // symbol on top; fills `intervals` by symbol and returns the total.
        uint32_t Layout(std::array<Interval, 3>& intervals) const
        {
            auto const& counts = m_counts[m_model];
            uint32_t const f0 = counts[0] + 1;
            uint32_t const f1 = counts[1] + 1;
            uint32_t const f2 = counts[2] + 1;
            // Top to bottom.
            std::array<uint8_t, 3> order;
            if (f0 < f1) {
                if (f0 >= f2)
                    order = { 1, 0, 2 };
                else if (f1 < f2)
                    order = { 2, 1, 0 };
                else
                    order = { 1, 2, 0 };
            } else if (f1 < f2) {
                order = f2 < f0 ? std::array<uint8_t, 3> { 0, 2, 1 } : std::array<uint8_t, 3> { 2, 0, 1 };
            } else {
                order = { 0, 1, 2 };
            }
            uint32_t const f[3] = { f0, f1, f2 };
            uint32_t at = 0;
            for (int i = 2; i >= 0; --i) {
                intervals[order[i]] = { at, at + f[order[i]] };
                at += f[order[i]];
            }
            return at;
        }

        void Update(uint32_t symbol, uint32_t total)
        {
            auto& counts = m_counts[m_model];
            if (m_zeroRun == 0 && m_model == 0 && symbol == 0) {
                counts[0] = counts[0] / 2 + 3;
                counts[1] /= 2;
                counts[2] /= 2;
                m_zeroRun = 1;
            } else {
                if (symbol != 0)
                    m_zeroRun = 0;
                if (total > (m_zeroRun ? kZeroRunLimit : kLimit[m_model])) {
                    counts[0] /= 2;
                    counts[1] /= 2;
                    counts[2] /= 2;
                }
                counts[symbol] += 2;
            }
            m_context = (m_context * 3 + symbol) % 27;
            m_model = kModelOfContext[m_context];
        }

    private:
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
    std::array<TernaryModel::Interval, 3> intervals;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t const total = model.Layout(intervals);
        uint32_t const symbol = symbols[i];
        encoder.Encode(intervals[symbol].low, intervals[symbol].high, total);
        model.Update(symbol, total);
    }
    encoder.Finish();
}

bool TernaryCoder::Decode(uint8_t const* code, uint32_t size, uint8_t* symbols, uint32_t count)
{
    ArithmeticDecoder decoder(code, size);
    TernaryModel model;
    std::array<TernaryModel::Interval, 3> intervals;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t const total = model.Layout(intervals);
        uint32_t const target = decoder.Target(total);
        uint32_t symbol = 0;
        while (symbol < 3 && !(target >= intervals[symbol].low && target < intervals[symbol].high))
            ++symbol;
        if (symbol == 3 || decoder.Overrun())
            return false;
        decoder.Consume(intervals[symbol].low, intervals[symbol].high, total);
        model.Update(symbol, total);
        symbols[i] = static_cast<uint8_t>(symbol);
    }
    return true;
}

} // namespace zzip
