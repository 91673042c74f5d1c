#pragma once

#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/rgba.h"

// A w x h bitmap of the bitmap manager filled with one colour, given back to
// the manager when it goes.
inline ManagedBitmap SolidBitmap(int w, int h, Rgba colour)
{
    ManagedBitmap bitmap(BitmapManager::Instance().Create(w, h));
    bitmap->FillRect({ 0, 0, w, h }, colour);
    return bitmap;
}
