#include "groundwork/render/compositebitmapclip.h"

CompositeBitmapClip::CompositeBitmapClip(TemplateManager::Template const& templ)
    : m_template(templ)
{
}

bool CompositeBitmapClip::Resize(int width, int height) const
{
    TemplateManager& manager = TemplateManager::Instance();
    Bitmap const* composite = manager.GetSharedComposite(m_template, width, height);
    if (!composite)
        return false;
    // Taken before the old one is given back, so a resize to the same size
    // never frees the bitmap in between.
    if (GetSource())
        manager.ReleaseSharedComposite(m_template.name, GetSource());
    // Clips are only ever made with new, never as const objects: the base's
    // interface makes Resize const, but the clip is its composite's holder.
    const_cast<CompositeBitmapClip*>(this)->Set(composite, { 0, 0, width, height });
    return true;
}

CompositeBitmapClip::~CompositeBitmapClip()
{
    if (GetSource())
        TemplateManager::Instance().ReleaseSharedComposite(m_template.name, GetSource());
}
