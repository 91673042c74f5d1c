#pragma once

#include "groundwork/container/llist.h"

#include <cstdint>
#include <memory>

class Bitmap;
class CCamera;
class CPolygon;
class CRect;
class CSceneHandler;

// One thing of the scene (a card is an object of a back and a face polygon):
// owns its polygons, passes its position, rotation and scale to them, and
// remembers the scenes it is attached to and where it was last drawn.
class CObject {
public:
    CObject();
    // Leaves every attached scene (its polygons and the moves aimed at it go
    // from there), then deletes its polygons.
    ~CObject();
    CObject(CObject const&) = delete;
    CObject& operator=(CObject const&) = delete;

    // Takes ownership of the polygon, appends it unless present and adds it
    // to every attached scene. 1, or 0 when no node could be had.
    int32_t AddPolygon(CPolygon* polygon);
    // The last polygon, which shows the object's face; null for none.
    [[nodiscard]] CPolygon* GetFrontPoly() const;
    [[nodiscard]] int32_t GetNumPolygons() const { return m_polygons.GetNumNodes(); }
    [[nodiscard]] CPolygon* GetPolygon(int32_t index) const;

    void SetPosition(double x, double y, double z);
    void SetRotate(double x, double y, double z);
    void SetScale(double scale);
    void GetPosition(double& x, double& y, double& z) const;
    void GetRotate(double& x, double& y, double& z) const;
    [[nodiscard]] double GetScale() const { return m_scale; }

    void On();
    void Off();
    void StampObject();
    // Every polygon's own camera (not owned), null for none.
    void SetCamera(CCamera* camera);

    int32_t AttachToScene(CSceneHandler* scene);
    void DettachFromScene(CSceneHandler* scene);
    // Forgets a scene that is going away, without touching it.
    void ForgetScene(CSceneHandler* scene);
    [[nodiscard]] int32_t IsAttachedTo(CSceneHandler* scene);

    // Where the object was last drawn in the resting style, in pixels;
    // (-1, -1, -1, -1) before that. Owned by the object.
    [[nodiscard]] CRect* GetClip() const { return m_region.get(); }
    // A copy of `polygon` showing its whole texture, kept as the object's
    // clear polygon.
    void SetClearPoly(CPolygon const* polygon);
    [[nodiscard]] CPolygon* GetClearPoly() const { return m_clearPolygon.get(); }

    // Draws the switched-on polygons through the scene's active camera; a
    // stamped polygon draws filtered, records the region and becomes the
    // clear polygon. Nothing for a null bitmap or scene.
    void Draw(CSceneHandler* scene, Bitmap* bitmap);
    // 1 when the pixel lies inside one of the switched-on polygons.
    int IsPointInside(int32_t x, int32_t y, CSceneHandler* scene);
    // Becomes a copy of `other`: new polygons cloned from its first two, its
    // clear polygon and region; unplaced (position and rotation 0, scale 1)
    // and attached to no scene.
    void Clone(CObject const& other);

private:
    void DeletePolygons();

    CLList m_polygons;
    CLList m_scenes;
    std::unique_ptr<CRect> m_region;
    std::unique_ptr<CPolygon> m_clearPolygon;
    double m_posX { 0.0 };
    double m_posY { 0.0 };
    double m_posZ { 0.0 };
    double m_rotX { 0.0 };
    double m_rotY { 0.0 };
    double m_rotZ { 0.0 };
    double m_scale { 1.0 };
};
