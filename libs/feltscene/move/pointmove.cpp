#include "feltscene/move/pointmove.h"

#include <cmath>
#include <limits>

namespace {

// steps - 1 without wrapping at the smallest step count.
int32_t LastStepOf(int32_t steps)
{
    return steps == std::numeric_limits<int32_t>::min() ? steps : steps - 1;
}

} // namespace

void CPointMove::Set(double from, double to, int32_t steps)
{
    m_from = from;
    m_to = to;
    m_lastStep = LastStepOf(steps);
    m_mode = kLinear;
}

void CPointMove::Set(double from, double a, double to, double b, int32_t steps)
{
    m_from = from;
    m_a = a;
    m_to = to;
    m_b = b;
    m_lastStep = LastStepOf(steps);
    m_mode = kCurve;
    m_step = 0;
}

void CPointMove::Next()
{
    if (m_step < std::numeric_limits<int32_t>::max())
        ++m_step;
}

void CPointMove::Prev()
{
    if (m_step != 0)
        --m_step;
}

double CPointMove::GetPoint() const
{
    if (m_mode != kLinear && m_mode != kCurve)
        return -1.0;
    int32_t const n = m_lastStep;
    int32_t const k = m_step;
    if (n == 0 || k > n)
        return m_to;
    if (m_mode == kLinear)
        return m_from + (m_to - m_from) * double(k) / double(n);
    // Here 0 <= k <= n and n > 0 (k never falls below 0). T comes out as 127
    // for the n whose 128 / n rounds down, and i reaches T at the last step.
    double const grid = 128.0 / double(n);
    double const t = std::trunc(double(n) * grid);
    double const i = std::trunc(double(k) * grid);
    return ((t - i) * (m_from + m_a * i) + i * (m_to + m_b * (t - i))) / t;
}
