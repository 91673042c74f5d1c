#pragma once

#include "groundwork/render/rgba.h"

// How an opacity below 255 scales the source alpha: Shift is the blit's rule,
// (a * opacity) >> 8; Divide is the rule of Bitmap::ApplyOpacity, a * opacity
// / 255 truncated, so that a faded layer blends in the same pass.
enum class AlphaScale { Shift, Divide };

// Blends n source pixels over n target pixels with Rgba::Blend, the source
// alpha scaled by opacity when opacity is below 255. Nothing is drawn for an
// opacity below 1. The spans may not overlap.
void BlendSpan(Rgba* target, Rgba const* source, int n, int opacity, AlphaScale scale = AlphaScale::Shift);

// The same rule one pixel at a time, kept as the reference of the vector forms.
void BlendSpanScalar(Rgba* target, Rgba const* source, int n, int opacity, AlphaScale scale = AlphaScale::Shift);

// The vector forms BlendSpan chooses between, for tests and benchmarks: four
// pixels a step on every x86-64 processor, and eight a step, which may only be
// called when HasWideBlend() says the processor has the instructions (AVX2).
void BlendSpanBaseline(Rgba* target, Rgba const* source, int n, int opacity, AlphaScale scale = AlphaScale::Shift);
void BlendSpanWide(Rgba* target, Rgba const* source, int n, int opacity, AlphaScale scale = AlphaScale::Shift);
[[nodiscard]] bool HasWideBlend();

// Blends one colour over n target pixels.
void BlendFill(Rgba* target, int n, Rgba const& colour);
