#pragma once

#include "groundwork/render/bitmap.h"

#include <map>
#include <string>

// The nine-part templates of the resource files, and the bitmaps composed
// from them at any size: fixed corners, edges repeated along their length and
// a centre repeated both ways. Names compare without regard to case. Main
// thread only.
class TemplateManager {
public:
    enum PartIndex { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight, PartCount };

    struct Template {
        struct Part {
            // Empty: no part.
            std::string bitmap;
            int x { 0 };
            int y { 0 };
            // -1 reaches the picture's edge until SetPart resolves it.
            int width { 0 };
            int height { 0 };
            bool operator==(Part const& other) const = default;
        };

        // Stores the part; a width or height of -1 becomes the rest of the
        // picture from x or y (loaded to learn its size). False when the
        // picture cannot be loaded or the index is outside 0 .. 8.
        bool SetPart(int index, std::string const& bitmap, int x, int y, int width, int height);

        bool operator==(Template const& other) const = default;

        std::string name;
        Part parts[PartCount];
    };

    static TemplateManager& Instance();

    TemplateManager(TemplateManager const&) = delete;
    TemplateManager& operator=(TemplateManager const&) = delete;
    virtual ~TemplateManager();

    // True when added or already present with the same parts; false when the
    // name holds another definition (which stays).
    bool AddTemplate(Template const& templ);
    bool GetTemplate(std::string const& name, Template& out) const;
    // Forgets every template, so that a test or a fuzz run starts afresh;
    // the composites handed out stay until they are released.
    void Clear() { m_templates.clear(); }
    // A new bitmap composed from the named template, owned by the caller
    // (BitmapManager::Destroy); null for an unknown name, a size below 1 x 1
    // or a part whose picture cannot be loaded.
    Bitmap* CreateCompositeBitmap(std::string const& name, int width, int height);

    // The shared composite of the template at that size with one more
    // reference, composed on first use; null when it cannot be composed.
    Bitmap const* GetSharedComposite(Template const& templ, int width, int height);
    // Gives back one reference; the last one frees the composite. False when
    // the template's name holds no such composite.
    bool ReleaseSharedComposite(std::string const& name, Bitmap const* bitmap);

    // Where each of the nine parts goes in a width x height target.
    static void Layout(Template const& templ, int width, int height, render::Rectangle<int> (&targets)[PartCount]);

protected:
    TemplateManager() = default;

private:
    struct SharedComposite {
        Bitmap* bitmap { nullptr };
        int references { 0 };
    };

    static Bitmap* Compose(Template const& templ, int width, int height);

    std::map<std::string, Template> m_templates;
    std::multimap<std::string, SharedComposite> m_composites;
};
