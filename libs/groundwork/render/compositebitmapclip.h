#pragma once

#include "groundwork/render/bitmapclip.h"
#include "groundwork/render/templatemanager.h"

#include <string>

// A clip whose pixels are its template composed at the clip's size, shared
// with every other composite clip of that template and size. It shows
// nothing until its first Resize; it recomposes on each Resize.
class CompositeBitmapClip : public BitmapClip {
public:
    explicit CompositeBitmapClip(TemplateManager::Template const& templ);
    CompositeBitmapClip(CompositeBitmapClip const&) = delete;
    CompositeBitmapClip& operator=(CompositeBitmapClip const&) = delete;

    // False (the clip unchanged) when the template cannot be composed at that size.
    bool Resize(int width, int height) const override;
    ~CompositeBitmapClip() override;
    [[nodiscard]] virtual std::string GetName() const { return m_template.name; }

    [[nodiscard]] TemplateManager::Template const& GetTemplate() const { return m_template; }

private:
    TemplateManager::Template m_template;
};
