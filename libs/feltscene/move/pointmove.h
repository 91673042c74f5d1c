#pragma once

#include <cstdint>

// One animated number: a linear or curved track from a start to an end value
// over a number of steps, stepped by its owner one step per frame.
class CPointMove {
public:
    enum Mode : int32_t { kNone = 0, kLinear = 1, kCurve = 2 };

    CPointMove() = default;

    // Linear over `steps` steps; the current step is kept.
    void Set(double from, double to, int32_t steps);
    // A quadratic arc whose bulge is (a + b) x i x (T - i) / T on a grid of
    // about 128; restarts at step 0.
    void Set(double from, double a, double to, double b, int32_t steps);

    void First() { m_step = 0; }
    void Last() { m_step = m_lastStep; }
    void Next();
    void Prev();

    [[nodiscard]] int32_t IsLast() const { return m_step >= m_lastStep ? 1 : 0; }
    [[nodiscard]] int32_t Exists() const { return m_step <= m_lastStep ? 1 : 0; }
    // The value at the current step: the end value at and after the last
    // step, -1.0 for a track that was never set.
    [[nodiscard]] double GetPoint() const;

    [[nodiscard]] int32_t GetStep() const { return m_step; }
    [[nodiscard]] int32_t GetLastStep() const { return m_lastStep; }
    [[nodiscard]] int32_t GetMode() const { return m_mode; }

private:
    double m_from { 0.0 };
    double m_to { 0.0 };
    int32_t m_lastStep { 0 };
    int32_t m_step { 0 };
    double m_a { 0.0 };
    double m_b { 0.0 };
    int32_t m_mode { kNone };
};
