/*
 * Turns each item of the chunk into a finished animation: the sheet comes from the bitmap manager,
 * a clip is laid over its block of frames, and the animation is built from that clip. Read walks
 * the items and stops at the first one ReadOne rejects; records accepted before it stay in
 * m_records. Find searches those records in file order.
 */
#include "groundwork/resource/resourceanimations.h"

#include "groundwork/log/log.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/text/stringhelpers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

static ox::log::Log const log("resource.animations");

bool ResourceAnimations::Read(CResData& resources)
{
    if (!resources.EnterChunk("Animations", false))
        return true;
    bool ok = true;
    for (bool more = resources.ItemExists() != 0; more && ok; more = resources.NextItem(0) != 0)
        if (!resources.IsComment())
            ok = ReadOne(resources);
    resources.MainChunk();
    return ok;
}

bool ResourceAnimations::ReadOne(CResData& resources)
{
    char const* name = resources.GetKeyword();
    // log.Error yields false, so one return both logs and fails.
    if (!name)
        return log.Error("defName is invalid");
    if (std::strlen(name) > kMaxNameLength)
        return log.Error("Bitmap define name to big : \"%s\"", name);
    char const* file = resources.GetString(0);
    if (!file)
        return log.Error("fname is invalid");
    // delay, x, y, frame width, frame height, count, frames per row
    std::array<int32_t, 7> v {};
    // Value 0 is the file name, so the seven numbers are values 1 to 7.
    for (int32_t i = 0; i < 7; ++i)
        if (!resources.GetLong(i + 1, &v[size_t(i)]))
            return log.Error(
                "Failed to read in the frame delay,x,y,w,h,col,row,transFlag data fields for animation \"%s\"", name);
    auto const [delay, x, y, frameWidth, frameHeight, count, perRow] = v;

    BitmapManager& manager = BitmapManager::Instance();
    ManagedBitmap sheet(manager.LoadShared(file));
    if (!sheet)
        return log.Error("Failed to load temporary bitmap for anim\n");
    // Rows rounded up; all frames in one row when no row length is given.
    int64_t const columns = perRow > 0 ? perRow : std::max(count, 0);
    // Rounds up: 10 frames at 4 per row give (10 + 3) / 4 = 3 rows. The sum is 64-bit, so a count
    // near INT32_MAX cannot overflow.
    int64_t const rows = perRow > 0 ? (int64_t(count) + perRow - 1) / perRow : 1;
    // A negative product becomes 0 and one beyond INT32_MAX is capped, so the narrowing to int
    // cannot wrap.
    auto const extent
        = [](int64_t frames, int32_t size) { return int(std::clamp<int64_t>(frames * size, 0, INT32_MAX)); };
    ManagedClip area(manager.CreateClip(sheet.get(), { x, y, extent(columns, frameWidth), extent(rows, frameHeight) }));
    if (!area)
        return log.Error("Failed to load create bitmapclip for anim\n");
    std::unique_ptr<TCntrlAnim> animation = CreateCntrlAnim(
        area.get(), frameWidth, frameHeight, count, perRow, int32_t(std::min<int64_t>(rows, INT32_MAX)));
    if (!animation)
        return log.Error("Failed to create the \"%s\" animation", name);
    animation->delay = uint32_t(delay);
    m_records.push_back({ name, std::move(animation) });
    return true;
}

TCntrlAnim* ResourceAnimations::Find(char const* name) const
{
    if (!name)
        return nullptr;
    // StrICmp is true on a match, unlike xStricmp, which gives 0.
    for (auto const& record : m_records)
        if (StrICmp(record.name, name))
            return record.animation.get();
    return nullptr;
}
