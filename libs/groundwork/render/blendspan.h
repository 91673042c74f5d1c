#pragma once

#include "groundwork/render/rgba.h"

// Blends n source pixels over n target pixels with Rgba::Blend, the source
// alpha scaled by opacity ((a * opacity) >> 8) when opacity is below 255.
// Nothing is drawn for an opacity below 1. The spans may not overlap.
void BlendSpan(Rgba* target, Rgba const* source, int n, int opacity);

// The same rule one pixel at a time, kept as the reference of the vector forms.
void BlendSpanScalar(Rgba* target, Rgba const* source, int n, int opacity);

// The vector forms BlendSpan chooses between, for tests and benchmarks: four
// pixels a step on every x86-64 processor, and eight a step, which may only be
// called when HasWideBlend() says the processor has the instructions (AVX2).
void BlendSpanBaseline(Rgba* target, Rgba const* source, int n, int opacity);
void BlendSpanWide(Rgba* target, Rgba const* source, int n, int opacity);
[[nodiscard]] bool HasWideBlend();

// Blends one colour over n target pixels.
void BlendFill(Rgba* target, int n, Rgba const& colour);
