// xmoney beside two peers doing the same work: a plain int64 fixed-point
// amount (units of 10^-10, the cheapest exact representation there is) and
// GCC's decimal128 (arithmetic and comparison only: it has no text forms).
// Compare each xmoney row with the peer rows of the same operation.
#include "groundwork/money/xmoney.h"

#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <decimal/decimal>
#include <string>
#include <vector>

namespace {

// Times parsing, formatting, addition, multiplication and comparison of money amounts in xmoney,
// in a scaled int64 and, for the arithmetic and comparison, in decimal128. Every case starts from
// the same texts and cycles through them by index, so rows of one operation handle the same
// amounts in the same order. Except in the two parse cases, the texts are converted before the
// timed loop. Results go through DoNotOptimize so that the compiler cannot drop the work.
constexpr int64_t kScale = 10000000000; // 10^10

// A sample added here must suit the int64 peer too: at most ten fraction digits, and an integer
// part below about 922 million, or the scaled value leaves the int64 range. The longest one,
// -123456789.1234567891, becomes -1234567891234567891.
std::vector<std::string> const& Texts()
{
    static std::vector<std::string> const texts = [] {
        std::vector<std::string> out;
        char const* const samples[] = { "1234.5", "-0.0000000001", "99999.99", "7", "-123456789.1234567891",
            "0.25", "100000000.5", "-42.42" };
        for (auto const* s : samples)
            out.emplace_back(s);
        return out;
    }();
    return texts;
}

// The int64 peer's text forms: the same grammar, no checks beyond the digits.
bool ParseFixed(char const* text, int64_t& value)
{
    // The sign is held apart from the digits because the integer part cannot carry it: in
    // -0.0000000001 that part is zero, and the result must still be -1.
    bool const negative = *text == '-';
    if (negative)
        ++text;
    int64_t integer = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        integer = integer * 10 + (*text - '0');
    int64_t fraction = 0;
    int digits = 0;
    if (*text == '.') {
        // Stops after ten digits. An eleventh stays unread, and the final test for the end of the
        // text then returns false.
        for (++text; *text >= '0' && *text <= '9' && digits < 10; ++text, ++digits)
            fraction = fraction * 10 + (*text - '0');
    }
    // Pads the fraction to ten digits so that it counts in units of 10^-10: 0.25 reads as 25 with
    // two digits, and eight more factors of ten make 2500000000.
    for (; digits < 10; ++digits)
        fraction *= 10;
    value = integer * kScale + fraction;
    if (negative)
        value = -value;
    // False when anything follows the number; value has been written by then all the same.
    return *text == '\0';
}

// Writes the amount with exactly ten fraction digits, so 12345000000000 comes out as
// 1234.5000000000. Returns the position after the last digit and adds no terminator; the caller
// does that.
char* FormatFixed(char* out, char* last, int64_t value)
{
    if (value < 0) {
        *out++ = '-';
        // Made positive first, since the remainder of a negative number is negative and would not
        // map to digit characters.
        value = -value;
    }
    out = std::to_chars(out, last, value / kScale).ptr;
    *out++ = '.';
    int64_t fraction = value % kScale;
    // Filled from the right, so leading zeros appear without a special case: a fraction of 1
    // becomes 0000000001.
    for (int i = 9; i >= 0; --i, fraction /= 10)
        out[i] = static_cast<char>('0' + fraction % 10);
    return out + 10;
}

void XMoneyParse(benchmark::State& state)
{
    auto const& texts = Texts();
    size_t i = 0;
    for (auto _ : state) {
        xmoney const value(texts[i++ % texts.size()].c_str());
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(XMoneyParse);

void FixedParse(benchmark::State& state)
{
    auto const& texts = Texts();
    size_t i = 0;
    for (auto _ : state) {
        int64_t value = 0;
        // Both the success flag and the parsed value are kept alive, so neither the digit loops
        // nor the final check can be optimized away.
        benchmark::DoNotOptimize(ParseFixed(texts[i++ % texts.size()].c_str(), value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(FixedParse);

void XMoneyToString(benchmark::State& state)
{
    std::vector<xmoney> values;
    for (auto const& t : Texts())
        values.emplace_back(t.c_str());
    size_t i = 0;
    char buffer[xmoney::GetMaxStringSize()];
    for (auto _ : state) {
        values[i++ % values.size()].ToString(buffer, -1, -1, xmoney::ROUND_TRUNCATE);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(XMoneyToString);

void FixedToString(benchmark::State& state)
{
    std::vector<int64_t> values;
    for (auto const& t : Texts()) {
        int64_t v = 0;
        ParseFixed(t.c_str(), v);
        values.push_back(v);
    }
    size_t i = 0;
    // Ample: a sign, at most nine integer digits, the point, ten fraction digits and the
    // terminator make 22.
    char buffer[32];
    for (auto _ : state) {
        *FormatFixed(buffer, buffer + sizeof(buffer), values[i++ % values.size()]) = '\0';
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(FixedToString);

// The add, multiply and compare rows walk one array, so that the loop cannot
// fold the work into a constant.
template <typename T, typename Make>
std::vector<T> Values(Make make)
{
    // T must be named by the caller, as it cannot be deduced from the arguments; each case pairs
    // it with the matching Make function below.
    std::vector<T> values;
    for (auto const& t : Texts())
        values.push_back(make(t));
    return values;
}

auto MakeXMoney = [](std::string const& t) { return xmoney(t); };
auto MakeFixed = [](std::string const& t) {
    int64_t v = 0;
    ParseFixed(t.c_str(), v);
    return v;
};
// Goes through ParseFixed and uses the scaled integer as coefficient with exponent -10. An int64
// has at most 19 digits and decimal128 holds 34, so the amount is the same as the fixed one.
auto MakeDecimal = [](std::string const& t) {
    int64_t v = 0;
    ParseFixed(t.c_str(), v);
    return std::decimal::make_decimal128(static_cast<long long>(v), -10);
};

void XMoneyAdd(benchmark::State& state)
{
    auto const values = Values<xmoney>(MakeXMoney);
    xmoney sum;
    size_t i = 0;
    for (auto _ : state) {
        // Each addition needs the sum before it, so this times a chain of dependent additions, as
        // do the two peer rows.
        sum += values[i++ % values.size()];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(XMoneyAdd);

void FixedAdd(benchmark::State& state)
{
    auto const values = Values<int64_t>(MakeFixed);
    int64_t sum = 0;
    size_t i = 0;
    for (auto _ : state) {
        sum += values[i++ % values.size()];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(FixedAdd);

void Decimal128Add(benchmark::State& state)
{
    auto const values = Values<std::decimal::decimal128>(MakeDecimal);
    std::decimal::decimal128 sum(0);
    size_t i = 0;
    for (auto _ : state) {
        sum += values[i++ % values.size()];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(Decimal128Add);

void XMoneyMultiply(benchmark::State& state)
{
    auto const values = Values<xmoney>(MakeXMoney);
    size_t i = 0;
    for (auto _ : state) {
        // The offset of 3 pairs different amounts, wrapping at the end of the array; the first
        // product is 1234.5 times 7. The peers use the same pairs.
        xmoney product = values[i % values.size()] * values[(i + 3) % values.size()];
        ++i;
        benchmark::DoNotOptimize(product);
    }
}
BENCHMARK(XMoneyMultiply);

void FixedMultiply(benchmark::State& state)
{
    auto const values = Values<int64_t>(MakeFixed);
    size_t i = 0;
    for (auto _ : state) {
        // Two scaled factors carry the scale twice, so one is divided out again. For 1234.5 times
        // 7 the raw product is about 8.6 * 10^23, too large for int64, hence the 128-bit step;
        // after the division it is 86415000000000, or 8641.5. The division truncates toward zero.
        auto const product = static_cast<int64_t>(
            static_cast<__int128>(values[i % values.size()]) * values[(i + 3) % values.size()] / kScale);
        ++i;
        benchmark::DoNotOptimize(product);
    }
}
BENCHMARK(FixedMultiply);

void Decimal128Multiply(benchmark::State& state)
{
    auto const values = Values<std::decimal::decimal128>(MakeDecimal);
    size_t i = 0;
    for (auto _ : state) {
        std::decimal::decimal128 product = values[i % values.size()] * values[(i + 3) % values.size()];
        ++i;
        benchmark::DoNotOptimize(product);
    }
}
BENCHMARK(Decimal128Multiply);

void XMoneyCompare(benchmark::State& state)
{
    auto const values = Values<xmoney>(MakeXMoney);
    size_t i = 0;
    for (auto _ : state) {
        // Neighbours in the list are compared, and over one pass of the eight samples the answer
        // is true four times and false four times, in no simple alternation.
        bool const less = values[i % values.size()] < values[(i + 1) % values.size()];
        ++i;
        benchmark::DoNotOptimize(less);
    }
}
BENCHMARK(XMoneyCompare);

void FixedCompare(benchmark::State& state)
{
    auto const values = Values<int64_t>(MakeFixed);
    size_t i = 0;
    for (auto _ : state) {
        bool const less = values[i % values.size()] < values[(i + 1) % values.size()];
        ++i;
        benchmark::DoNotOptimize(less);
    }
}
BENCHMARK(FixedCompare);

void Decimal128Compare(benchmark::State& state)
{
    auto const values = Values<std::decimal::decimal128>(MakeDecimal);
    size_t i = 0;
    for (auto _ : state) {
        bool const less = values[i % values.size()] < values[(i + 1) % values.size()];
        ++i;
        benchmark::DoNotOptimize(less);
    }
}
BENCHMARK(Decimal128Compare);

} // namespace
