/*
 * Codes byte symbols arithmetically in two steps: the symbol minus 1 is put into a class by its
 * highest set bit, then its offset within that class is coded with the class's own model. The
 * constructor fixes the class sizes, and each Encode or Decode call builds fresh adaptive models
 * from them. Both directions need the same sizes and the same order of updates, or their intervals
 * no longer match.
 */
#include "groundwork/compress/zziprestcoder.h"

#include "groundwork/compress/zziparithmetic.h"
#include "groundwork/compress/zzipfrequencymodel.h"

#include <algorithm>
#include <bit>

namespace zzip {
namespace {

    constexpr uint32_t kClassIncrement = 2;
    constexpr uint32_t kClassLimit = 256;
    constexpr uint32_t kOffsetLimit = 16384;

    // The models of one block: one for the classes, one per class with offsets.
    struct RestModels {
        explicit RestModels(std::vector<uint32_t> const& offsets)
            : classes(static_cast<uint32_t>(offsets.size()), kClassIncrement, kClassLimit)
        {
            // Class 0 holds the single value 1 and needs no offset model, hence the shift by one
            // in OffsetModel. Limits grow with the class, 256 for 2 offsets, up to the cap reached
            // at 128.
            for (uint32_t k = 1; k < offsets.size(); ++k)
                offsetModels.emplace_back(offsets[k], 1, std::min(128 * offsets[k], kOffsetLimit));
        }
        FrequencyModel& OffsetModel(uint32_t k) { return offsetModels[k - 1]; }

        FrequencyModel classes;
        std::vector<FrequencyModel> offsetModels;
    };

    template<typename Model, typename Sink> void EncodeSymbol(Model& model, uint32_t symbol, Sink& encoder)
    {
        uint32_t const position = model.PositionOf(symbol);
        uint32_t low;
        uint32_t high;
        model.Interval(position, low, high);
        // Interval and total must both be taken before Update changes them, as the decoder does.
        encoder.Encode(low, high, model.Total());
        model.Update(position);
    }

    // The symbol, or -1 when the code points outside the model.
    inline int32_t DecodeSymbol(FrequencyModel& model, ArithmeticDecoder& decoder)
    {
        decoder.Begin(model.Total());
        uint32_t low = 0;
        uint32_t high = 0;
        uint32_t const position = model.Find(decoder.Target(), low, high);
        if (position == 0)
            return -1;
        if (position == 1) // the top interval, the most frequent entry's
            decoder.ConsumeTop(low, model.Total());
        else
            decoder.Consume(low, high, model.Total());
        uint32_t const symbol = model.SymbolAt(position);
        model.Update(position);
        return static_cast<int32_t>(symbol);
    }

} // namespace

RestCoder::RestCoder(uint32_t largest)
{
    m_offsets.push_back(0);
    // largest - 1 values go to the classes 1, 2, ... of 2^k values each; a
    // remainder too small for the next class widens the last one.
    uint32_t remaining = largest > 0 ? largest - 1 : 0;
    for (uint32_t k = 1;; ++k) {
        uint32_t const size = 1u << k;
        if (remaining < size) {
            // For largest = 10, 9 values remain: classes 1 and 2 take 2 and 4, and the last 3
            // widen class 2 to 7 offsets, values 4 to 10. Class 0 is never widened.
            if (k > 1)
                m_offsets.back() += remaining;
            break;
        }
        m_offsets.push_back(size);
        remaining -= size;
    }
}

void RestCoder::Encode(uint8_t const* symbols, uint32_t count, std::vector<uint8_t>& out) const
{
    ArithmeticEncoder encoder(out);
    RestModels models(m_offsets);
    uint32_t const last = static_cast<uint32_t>(m_offsets.size()) - 1;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t const value = symbols[i] - 1u; // r + 1
        // The minimum sends values past the last regular class into the widened one: with sizes 0,
        // 2, 7, value 9 has class 3 by its bits but is coded as class 2, offset 5. Symbols must be
        // at least 2, since a value of 0 has no highest bit.
        uint32_t const k = std::min<uint32_t>(static_cast<uint32_t>(std::bit_width(value)) - 1, last);
        EncodeSymbol(models.classes, k, encoder);
        if (k > 0)
            EncodeSymbol(models.OffsetModel(k), value - (1u << k), encoder);
    }
    encoder.Finish();
}

bool RestCoder::Decode(uint8_t const* code, uint32_t size, uint8_t* symbols, uint32_t count) const
{
    ArithmeticDecoder decoder(code, size);
    RestModels models(m_offsets);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t const k = DecodeSymbol(models.classes, decoder);
        if (k < 0)
            return false;
        uint32_t value = 1;
        if (k > 0) {
            int32_t const offset = DecodeSymbol(models.OffsetModel(static_cast<uint32_t>(k)), decoder);
            if (offset < 0)
                return false;
            value = (1u << k) + static_cast<uint32_t>(offset);
        }
        // The result must fit a byte. On failure the symbols decoded so far stay in the output, so
        // the caller has to heed the return value.
        if (value + 1 > 255 || decoder.Overrun())
            return false;
        symbols[i] = static_cast<uint8_t>(value + 1);
    }
    return true;
}

} // namespace zzip
