#pragma once

#include "groundwork/render/rgba.h"

class Bitmap;

// Paints `colour` over every pixel of `target` whose centre lies in the
// circle of `radius` around (centreX, centreY) and in the sector that starts
// at twelve o'clock and covers `fraction` of the disc clockwise (1 or more:
// the whole disc; 0 or less: nothing). Pixels outside the bitmap are skipped.
void FillPie(Bitmap& target, double centreX, double centreY, double radius, double fraction, Rgba colour);
