#pragma once

#include "feltscene/cards/pocket.h"
#include "feltscene/scene/camera.h"
#include "feltscene/scene/light.h"
#include "feltscene/scene/scenehandler.h"
#include "groundwork/render/bitmapmanager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CObject;

// A scene made for card games: it cuts the card faces out of one sheet
// (rows x columns cells, the last row may be shorter), builds card objects
// of a back and a face polygon, and holds the pockets where cards lie. Each
// frame (Handler) it erases what it drew last time, lets the scene step and
// draw, and marks the new rectangles dirty on the screen.
//
// Card codes come from game modules: a code names the cell
// (code / columns, code % columns) and 100 a face-down card.
//
// The rasteriser draws only the side of a quad whose corners go round
// clockwise on the screen, so a card shows one polygon at a time: unturned
// it shows its back to the camera, turned half round x (180 degrees) its face
// upright, and lying flat on a table (y up) face up it is turned by 270
// degrees about x.
class CCardTable : public CSceneHandler {
public:
    static constexpr int32_t kFaceDownCode = 100;

    CCardTable() = default;
    ~CCardTable() { Exit(); }

    // Replaces the pockets by `count` new ones (each told its table), draws
    // them in index order, keeps the sheet layout, and makes the table's
    // camera and light the scene's. 1.
    int32_t Init(int32_t count, int32_t rows, int32_t columns, int32_t lastRowColumns);
    void SetCardSize(int32_t width, int32_t height);
    void SetAdditionalCardSize(int32_t width, int32_t height);
    // Half width and half height of a card in scene units.
    void SetCardDimension(double halfX, double halfY);
    // Where the target bitmap sits on the screen.
    void SetSurfaceOffset(int32_t x, int32_t y);
    // Kept for the caller; the table does not use it.
    void SetPersistent(Bitmap* bitmap) { m_persistent = bitmap; }
    [[nodiscard]] Bitmap* GetPersistent() const { return m_persistent; }

    // Loads the sheet and the back picture and cuts the cells, with darkened
    // copies (every byte times `shadeFactor`) when `makeShaded` is set. 0,
    // leaving every texture as it was, when a file does not load or the
    // sheet is smaller than its cells. The loads replace the pictures that
    // new cards get; cards made before keep showing theirs, which live until
    // Exit.
    int32_t LoadTextures(std::string const& sheetFile, std::string const& backFile, int32_t makeShaded, double shadeFactor);
    // A second set of card pictures, cut with the additional card size and
    // the same layout; 0 as above.
    int32_t LoadAdditionalCardTexture(std::string const& file);
    // Replaces the back picture; false (unchanged) when it does not load.
    bool LoadBackTexture(std::string const& file);

    // The cell's texture (owned by the table): an index of 0 or below gives
    // the first, one past the end null.
    [[nodiscard]] Bitmap* GetCardTexture(int32_t row, int32_t column) const;
    [[nodiscard]] Bitmap* GetAdditionalCardTexture(int32_t row, int32_t column) const;
    [[nodiscard]] Bitmap* GetShadedCardTexture(int32_t row, int32_t column) const;
    [[nodiscard]] Bitmap* GetBackTexture() const { return m_backTexture.get(); }
    [[nodiscard]] int32_t GetNumCardTextures() const { return int32_t(m_cardTextures.size()); }
    [[nodiscard]] int32_t GetColumns() const { return m_columns; }

    // A new card object (the caller's) showing the part (a, b) - (c, d) of the
    // cell's picture, or of the back for row -1; null without that texture.
    [[nodiscard]] CObject* GetCardObj(int32_t row, int32_t column, double a, double b, double c, double d, int32_t additional);
    // The object's face shows the whole cell (or its darkened copy); 0
    // without that texture.
    int32_t ChangeCard(CObject* object, int32_t row, int32_t column, int32_t additional);
    int32_t SetShaded(CObject* object, int32_t row, int32_t column);

    // Null for an index outside 0 ... count - 1.
    [[nodiscard]] CPocket* GetPocket(int32_t index) const;
    [[nodiscard]] int32_t GetNumPockets() const { return int32_t(m_pockets.size()); }

    void Draw(int32_t moveOffset, Bitmap* bitmap);
    void Redraw(Bitmap* bitmap);
    void DrawPocket(int32_t index, int32_t moveOffset, Bitmap* bitmap);
    void RedrawPocket(int32_t index, Bitmap* bitmap);
    void DrawCard(int32_t pocket, int32_t cardIndex, int32_t moveOffset, Bitmap* bitmap);
    void RedrawCard(int32_t pocket, int32_t cardIndex, Bitmap* bitmap);

    // One frame: erase, step and draw, invalidate. 1.
    int32_t Handler();
    void EraseLastDrawnRegions();
    void InvalidateDrawnRegions();

    // Deletes the pockets (and their cards) and every texture.
    void Exit();

    [[nodiscard]] CCamera* GetCamera() { return &m_camera; }
    [[nodiscard]] CLight* GetTableLight() { return &m_light; }

private:
    bool CutSheet(Bitmap const& sheet, int32_t cellWidth, int32_t cellHeight, bool shaded, double shadeFactor,
        std::vector<ManagedBitmap>& cells, std::vector<ManagedBitmap>& shadedCells, char const* method,
        std::string const& file) const;
    void Replace(ManagedBitmap& picture, ManagedBitmap replacement);
    void Replace(std::vector<ManagedBitmap>& pictures, std::vector<ManagedBitmap> replacements);
    static Bitmap* TextureAt(std::vector<ManagedBitmap> const& list, int32_t columns, int32_t row, int32_t column);
    bool PocketInRange(int32_t index, char const* format) const;

    CCamera m_camera;
    ManagedBitmap m_backTexture;
    CLight m_light;
    int32_t m_rows { 0 };
    int32_t m_columns { 0 };
    int32_t m_lastRowColumns { 0 };
    std::vector<int32_t> m_drawOrder;
    std::vector<ManagedBitmap> m_cardTextures;
    std::vector<ManagedBitmap> m_shadedTextures;
    std::vector<ManagedBitmap> m_additionalTextures;
    // Pictures that a later load replaced, kept for the cards that show them.
    std::vector<ManagedBitmap> m_replacedTextures;
    Bitmap* m_persistent { nullptr };
    std::vector<std::unique_ptr<CPocket>> m_pockets;
    int32_t m_cardWidth { 0 };
    int32_t m_cardHeight { 0 };
    int32_t m_additionalWidth { 0 };
    int32_t m_additionalHeight { 0 };
    double m_dimensionX { 0.0 };
    double m_dimensionY { 0.0 };
    int32_t m_makeShaded { 0 };
    int32_t m_surfaceX { 0 };
    int32_t m_surfaceY { 0 };
};
