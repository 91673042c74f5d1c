#pragma once

#include "groundwork/render/bitmapmanager.h"
#include "groundwork/resource/resourcechunkreader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CompositeBitmapClip;

// One named clip of a resource file.
struct TBitmapRes {
    // Lower-cased, at most 31 characters.
    std::string name;
    // At most 259 characters.
    std::string fileName;
    ManagedClip clip;
    // The clip's x and y in its file for the grouped form, else 0 and 0.
    int32_t a { 0 };
    int32_t b { 0 };
};

// The chunk "Bitmaps", in three forms:
//   name = file, x, y, width, height        one clip of a file;
//   { = file  name = x, y, width, height }  several clips of one file;
//   { = template, id, default file ... }    a nine-part template (see
//                                           ReadResourceTemplate).
// A width or height of -1 reaches the picture's right or bottom edge.
// Names are kept lower-cased; a name given twice fails the load. The files
// come through the bitmap manager's shared cache and are held, with their
// clips, until Free. So are the composite clips handed out for templates.
class ResourceBitmaps : public ResourceChunkReader {
public:
    static constexpr size_t kMaxNameLength = 31;
    static constexpr size_t kMaxFileNameLength = 259;

    ResourceBitmaps();
    ~ResourceBitmaps() override;
    ResourceBitmaps(ResourceBitmaps const&) = delete;
    ResourceBitmaps& operator=(ResourceBitmaps const&) = delete;

    bool Read(CResData& resources) override;
    void Free() override;

    // The record of a lower-cased name, or null. Valid until Free.
    [[nodiscard]] TBitmapRes const* Find(std::string const& lowerName) const;
    // Keeps the clip until Free and hands it back.
    BitmapClip const* Hold(std::unique_ptr<CompositeBitmapClip> clip);

private:
    bool ReadSingle(CResData& resources);
    bool ReadGroup(CResData& resources);
    // The shared bitmap of the file, held until Free; null on failure.
    Bitmap const* LoadFile(std::string const& fileName);
    // False, the clip released, when the name is registered already.
    bool Register(TBitmapRes record);

    std::unordered_map<std::string, TBitmapRes> m_records;
    std::vector<ManagedBitmap> m_loaded;
    std::vector<std::unique_ptr<CompositeBitmapClip>> m_composites;
};
