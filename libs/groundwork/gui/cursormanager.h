#pragma once

#include "groundwork/gui/cursor.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class BitmapClip;
class CResData;

// The process's named cursors: the five standard system cursors ("arrow",
// "wait", "ibeam", "sizeall", "hand") and those that resource files add.
class CursorManager {
public:
    struct CursorResource {
        CursorResource() = default;
        CursorResource(std::unique_ptr<Cursor> owned, std::vector<BitmapClip*> ownedClips = {})
            : cursor(std::move(owned))
            , clips(std::move(ownedClips))
        {
        }

        std::unique_ptr<Cursor> cursor;
        // The clips the cursor draws, released with it through the bitmap manager.
        std::vector<BitmapClip*> clips;
    };

    static CursorManager& Instance();

    CursorManager(CursorManager const&) = delete;
    CursorManager& operator=(CursorManager const&) = delete;

    // The named cursor (exact name), or null. Valid until DestroyCursors.
    [[nodiscard]] Cursor* GetCursor(std::string const& name);
    // Frees every cursor. The standard ones come back on the next lookup,
    // so that a GUI started again finds them.
    void DestroyCursors();

    // Reads the items of the chunk the document has entered (its "Cursors"
    // chunk): "imagecursor" and "animatedcursor" items, by their first value
    // (without regard to case), named by their second. An item without a
    // name, an image or frames, or with a zero size adds nothing and keeps
    // no clip; the other items are still read. Always true.
    bool LoadCursors(CResData& resources);

    // Adds a cursor under a name that is not taken; false (the resource is
    // freed) when it is: the first cursor of a name wins.
    bool AddCursorResource(std::string const& name, CursorResource& resource);

private:
    CursorManager() = default;
    void AddStandardCursors();
    bool LoadImageCursor(CResData& resources, std::string const& name);
    bool LoadAnimatedCursor(CResData& resources, std::string const& name);
    static void FreeCursorResource(CursorResource& resource);

    std::map<std::string, CursorResource> m_cursors;
    bool m_standardPresent { false };
};
