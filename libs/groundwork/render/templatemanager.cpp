/*
 * Stores named templates made of corner, edge and centre parts, and composes them into bitmaps of
 * a requested size. Compose asks Layout for the target rectangles, then copies each corner once
 * and tiles the other parts. CreateCompositeBitmap composes a new bitmap on each call, while
 * GetSharedComposite reuses one per name and size and counts its users. Each successful
 * GetSharedComposite needs one ReleaseSharedComposite, and the last one destroys the bitmap. Names
 * are lowercased before every lookup, so case does not matter.
 */
#include "groundwork/render/templatemanager.h"

#include "groundwork/log/log.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/text/stringhelpers.h"

#include <algorithm>

static ox::log::Log const log("render.templatemanager");

namespace {

// a * b / c in 64 bits, truncating toward zero as the 32-bit layouts expect.
int Scale(int a, int b, int c)
{
    // A divisor below 1 counts as 1, which covers two parts that are both of size 0.
    return int(int64_t(a) * b / std::max(c, 1));
}

} // namespace

bool TemplateManager::Template::SetPart(int index, std::string const& bitmap, int x, int y, int width, int height)
{
    if (index < 0 || index >= PartCount)
        return false;
    Part& part = parts[index];
    part = { bitmap, x, y, width, height };
    // A size of -1 means the rest of the picture: one 64 wide with x at 16 gives a width of 48,
    // and an x past its edge gives 0. The picture is loaded just to be measured and is given back
    // afterwards.
    if ((width == -1 || height == -1) && !bitmap.empty()) {
        BitmapManager& manager = BitmapManager::Instance();
        Bitmap* picture = manager.LoadShared(bitmap);
        if (!picture)
            return false;
        if (width == -1)
            part.width = std::max(picture->GetWidth() - x, 0);
        if (height == -1)
            part.height = std::max(picture->GetHeight() - y, 0);
        manager.Destroy(picture);
    }
    return true;
}

TemplateManager& TemplateManager::Instance()
{
    static TemplateManager manager;
    return manager;
}

// Destroys shared composites whatever their reference count, so their pointers must not be used
// after this.
TemplateManager::~TemplateManager()
{
    for (auto& [name, shared] : m_composites)
        BitmapManager::Instance().Destroy(shared.bitmap);
    m_composites.clear();
    m_templates.clear();
}

bool TemplateManager::AddTemplate(Template const& templ)
{
    std::string const key = MakeLowerCase(templ.name.c_str());
    if (auto found = m_templates.find(key); found != m_templates.end()) {
        // Adding an equal template again succeeds; a different one under the same name leaves the
        // stored one in place.
        if (found->second == templ) {
            log.Info("TemplateManager::AddTemplate: Template \"%s\" already present.", key.c_str());
            return true;
        }
        return log.Error(
            "TemplateManager::AddTemplate: Template \"%s\" already exists, but with another definition.", key.c_str());
    }
    if (!m_templates.emplace(key, templ).second)
        return log.Error("TemplateManager::AddTemplate: Failed to insert template with name \"%s\".", key.c_str());
    return true;
}

bool TemplateManager::GetTemplate(std::string const& name, Template& out) const
{
    auto const found = m_templates.find(MakeLowerCase(name.c_str()));
    if (found == m_templates.end())
        return false;
    out = found->second;
    return true;
}

// The wider corner of each side sets the column width, and the taller one of each row sets the row
// height. The remaining space goes to the parts between them.
void TemplateManager::Layout(Template const& t, int W, int H, render::Rectangle<int> (&targets)[PartCount])
{
    auto const& p = t.parts;
    int left = std::max(p[TopLeft].width, p[BottomLeft].width);
    int right = std::max(p[TopRight].width, p[BottomRight].width);
    int top = std::max(p[TopLeft].height, p[TopRight].height);
    int bottom = std::max(p[BottomLeft].height, p[BottomRight].height);
    // Corners shrink in proportion only when they do not fit. Widths 10 and 20 in a W of 25 give a
    // left of 10 * 25 / 30 = 8, and the right then takes at most the remaining 17, so rounding
    // leaves no gap or overlap. At a W of 100 both keep their size.
    left = std::min(left, Scale(left, W, left + right));
    top = std::min(top, Scale(top, H, top + bottom));
    right = std::min(right, W - left);
    bottom = std::min(bottom, H - top);
    int const middleWidth = W - left - right;
    int const th = p[Top].height;
    int const bh = p[Bottom].height;
    int const lw = p[Left].width;
    int const rw = p[Right].width;
    // An edge follows the corner row or column beside it. Where that has no size, the edge part's
    // own size counts, shrunk against the opposite edge: two heights of 10 in an H of 12 become 6
    // each.
    int const topEdge = top < 1 ? std::min(th, Scale(th, H, th + bh)) : top;
    int const bottomEdge = bottom < 1 ? std::min(bh, Scale(bh, H, th + bh)) : bottom;
    int const leftEdge = left < 1 ? std::min(lw, Scale(lw, W, lw + rw)) : left;
    int const rightEdge = right < 1 ? std::min(rw, Scale(rw, W, lw + rw)) : right;
    int const middleHeight = H - bottomEdge - topEdge;
    targets[TopLeft] = { 0, 0, left, top };
    targets[Top] = { left, 0, middleWidth, topEdge };
    targets[TopRight] = { W - right, 0, right, top };
    targets[Left] = { 0, topEdge, leftEdge, middleHeight };
    targets[Center] = { leftEdge, topEdge, middleWidth, middleHeight };
    targets[Right] = { W - rightEdge, topEdge, rightEdge, middleHeight };
    targets[BottomLeft] = { 0, H - bottom, left, bottom };
    targets[Bottom] = { left, H - bottomEdge, middleWidth, bottomEdge };
    targets[BottomRight] = { W - right, H - bottom, right, bottom };
}

Bitmap* TemplateManager::Compose(Template const& templ, int width, int height)
{
    if (width < 1 || height < 1)
        return nullptr;
    BitmapManager& manager = BitmapManager::Instance();
    Bitmap* target = manager.Create(width, height);
    if (!target)
        return nullptr;
    render::Rectangle<int> targets[PartCount];
    Layout(templ, width, height, targets);
    for (int i = 0; i < PartCount; ++i) {
        Template::Part const& part = templ.parts[i];
        // A part without a picture is left out, and its area stays as Create made it.
        if (part.bitmap.empty())
            continue;
        Bitmap* picture = manager.LoadShared(part.bitmap);
        if (!picture) {
            // One missing picture fails the whole composite, so the half-built target is released
            // here.
            manager.Destroy(target);
            return nullptr;
        }
        BitmapClip* clip = manager.CreateClip(picture, { part.x, part.y, part.width, part.height });
        render::Rectangle<int> const& to = targets[i];
        // A part cut short keeps its outer side: right-hand and bottom parts
        // show the right and bottom of their picture.
        int const sx = to.x >= 1 ? std::max(part.width - to.width, 0) : 0;
        // A bottom part 30 high cut to 20 starts at row 10 of its clip. A target at row 0 starts
        // at row 0 and so loses its lower rows instead.
        int const sy = to.y >= 1 ? std::max(part.height - to.height, 0) : 0;
        bool const corner = i == TopLeft || i == TopRight || i == BottomLeft || i == BottomRight;
        if (corner)
            Render::Instance().Copy(clip, target, to.x, to.y, sx, sy, to.width, to.height);
        else
            Render::Instance().CopyTiled(clip, target, to.x, to.y, sx, sy, to.width, to.height);
        // The clip was made from the picture, so it goes first.
        manager.DestroyClip(clip);
        manager.Destroy(picture);
    }
    return target;
}

Bitmap* TemplateManager::CreateCompositeBitmap(std::string const& name, int width, int height)
{
    Template templ;
    if (!GetTemplate(name, templ))
        return nullptr;
    return Compose(templ, width, height);
}

// Matches by name and size only; the parts of the given template are not compared with those the
// stored bitmap was composed from. The bitmap stays the manager's, and null means composing
// failed, with nothing to release.
Bitmap const* TemplateManager::GetSharedComposite(Template const& templ, int width, int height)
{
    std::string const key = MakeLowerCase(templ.name.c_str());
    auto const [first, last] = m_composites.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (it->second.bitmap->GetWidth() == width && it->second.bitmap->GetHeight() == height) {
            ++it->second.references;
            return it->second.bitmap;
        }
    }
    Bitmap* composed = Compose(templ, width, height);
    if (!composed)
        return nullptr;
    // One name can hold several entries, one for each size, and a new entry starts with the
    // caller's reference.
    m_composites.emplace(key, SharedComposite { composed, 1 });
    return composed;
}

// Finds the entry by pointer among those of the name, so the name has to be the one the composite
// was requested under. Returns false for a bitmap that is not listed there, such as one from
// CreateCompositeBitmap.
bool TemplateManager::ReleaseSharedComposite(std::string const& name, Bitmap const* bitmap)
{
    auto const [first, last] = m_composites.equal_range(MakeLowerCase(name.c_str()));
    for (auto it = first; it != last; ++it) {
        if (it->second.bitmap != bitmap)
            continue;
        if (--it->second.references <= 0) {
            BitmapManager::Instance().Destroy(it->second.bitmap);
            // Erasing invalidates the iterator, so the loop must not go on after this.
            m_composites.erase(it);
        }
        return true;
    }
    return false;
}
