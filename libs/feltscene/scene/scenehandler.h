#pragma once

#include "groundwork/value/rect.h"

#include <cstdint>
#include <vector>

class Bitmap;
class C3DMoveList;
class CCamera;
class CLight;
class CObject;
class CPolygon;

// A scene: its polygons, cameras and running move lists, the active camera,
// the target bitmap and the rectangles the last frame drew. Handler, once per
// frame, steps every running move list and draws every switched-on polygon,
// optionally back to front. Nothing here is owned but the records and
// rectangles: polygons belong to their objects, move lists to their callers,
// who take a list out (RemoveMoveList) before deleting it while it runs.
class CSceneHandler {
public:
    CSceneHandler() = default;
    // Forgets its polygons and cameras; attached objects forget the scene.
    ~CSceneHandler();
    CSceneHandler(CSceneHandler const&) = delete;
    CSceneHandler& operator=(CSceneHandler const&) = delete;

    // The rasteriser's filter mode for the second resting draw.
    int32_t m_filterMode { 1 };
    // Nonzero leaves out the first (plain) or second (filtered) draw of a
    // polygon at rest.
    int32_t m_skipFirstStampDraw { 0 };
    int32_t m_skipSecondStampDraw { 0 };
    // Nonzero draws back to front by the polygons' mean depth.
    int32_t m_depthSorted { 0 };

    // Two values kept for the caller; nothing reads them.
    void Init(int32_t first, int32_t second);

    // Not owned; null draws nothing.
    void SetTargetBitmap(Bitmap* bitmap) { m_target = bitmap; }
    [[nodiscard]] Bitmap* GetTargetBitmap() const { return m_target; }
    [[nodiscard]] bool HasTargetBitmap() const { return m_target != nullptr; }
    void SetActiveCamera(CCamera* camera) { m_activeCamera = camera; }
    [[nodiscard]] CCamera* GetActiveCamera() const { return m_activeCamera; }
    void SetLight(CLight* light) { m_light = light; }
    [[nodiscard]] CLight* GetLight() const { return m_light; }

    void AddPolygon(CPolygon* polygon);
    void RemovePolygon(CPolygon* polygon);
    void AddCamera(CCamera* camera);
    // Clears the active camera when it is the one removed.
    void RemoveCamera(CCamera* camera);
    int32_t AddObject(CObject* object);
    void RemoveObject(CObject* object);
    // Forgets the polygons and every move record.
    void RemoveAllPolygons();
    void RemoveAllCameras();

    void InsertMoveList(C3DMoveList* list, int32_t removeWhenDone, int32_t flag);
    // Takes every record of the list out; for a list that is about to go.
    void RemoveMoveList(C3DMoveList* list);
    [[nodiscard]] int32_t GetNumMoveLists() const { return int32_t(m_moveRecords.size()); }
    // 1 while a recorded move list still has steps.
    int32_t IsAnyPolyAnim();
    void UpdateAllMoves();
    // Plays the list on the object from its first move: the object joins the
    // scene, is switched on and becomes every move's target.
    void StartAnim(C3DMoveList* list, CObject* object);
    // Draws the object, at rest, where the list starts or ends.
    void DrawFirstFrame(C3DMoveList* list, CObject* object, Bitmap* bitmap);
    void DrawLastFrame(C3DMoveList* list, CObject* object, Bitmap* bitmap);
    void Handler();

    int IsPointInside(int32_t x, int32_t y, CObject* object);
    // The screen point (half pixels) of a scene point seen by the active
    // camera; 0, outputs untouched, when it lies at or behind the camera.
    int32_t ProjectPoint2Screen(double x, double y, double z, int32_t& screenX, int32_t& screenY) const;
    void PushLastDrawnRect();
    [[nodiscard]] std::vector<CRect>::const_iterator LastDrawnRectsBegin() const { return m_lastDrawn.begin(); }
    [[nodiscard]] std::vector<CRect>::const_iterator LastDrawnRectsEnd() const { return m_lastDrawn.end(); }

    [[nodiscard]] std::vector<CPolygon*> const& GetPolygons() const { return m_polygons; }

private:
    friend class CObject;
    struct MoveRecord {
        C3DMoveList* list;
        int32_t removeWhenDone;
        int32_t flag;
    };

    // An object going away: no move of a running list may aim at it or its
    // polygons any more.
    void ForgetObject(CObject* object);
    void NoteObject(CObject* object);
    void UnnoteObject(CObject* object);
    void DrawPolygon(CPolygon* polygon);
    void DrawStep(CPolygon* polygon);

    std::vector<CPolygon*> m_polygons;
    std::vector<CCamera*> m_cameras;
    std::vector<MoveRecord> m_moveRecords;
    std::vector<CObject*> m_objects;
    std::vector<CRect> m_lastDrawn;
    CCamera* m_activeCamera { nullptr };
    CLight* m_light { nullptr };
    int32_t m_initFirst { 0 };
    int32_t m_initSecond { 0 };
    Bitmap* m_target { nullptr };
};
