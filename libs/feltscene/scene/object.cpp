/*
 * Groups polygons into one thing that is placed, turned, scaled, drawn and hit-tested as a whole.
 * The object owns its polygons and passes each change of pose straight on to them. Its link to a
 * scene has two sides: m_scenes lists the scenes here, and each scene is told of the object and
 * given its polygons, so attaching, detaching and destruction must keep both in step. Draw and
 * IsPointInside turn and project a polygon for the moment and reset its coordinates afterwards.
 */
#include "feltscene/scene/object.h"

#include "feltscene/scene/polygon.h"
#include "feltscene/scene/scenehandler.h"
#include "groundwork/core/globals.h"
#include "groundwork/render/screenbase.h"
#include "groundwork/value/rect.h"

namespace {

// The next node is read after f returns, so f may free the polygon but must not take nodes out of
// this list.
template<typename F> void ForEachPolygon(CLList const& list, F&& f)
{
    for (CNode* node = list.GetHeadNode(); node; node = node->next)
        f(static_cast<CPolygon*>(node->item));
}

void SetPolygonMode(int32_t filter)
{
    if (glb && glb->screenBase)
        glb->screenBase->SetPolygonMode(1, filter);
}

} // namespace

// The region exists from the start because Clone writes through it without a null check.
CObject::CObject()
    : m_region(std::make_unique<CRect>(-1, -1, -1, -1))
{
}

CObject::~CObject()
{
    // Ends because DettachFromScene takes the scene out of m_scenes. The polygons must still be
    // alive here, as the scene is handed each one to remove; they are deleted last.
    while (m_scenes.First()) {
        auto* scene = static_cast<CSceneHandler*>(m_scenes.Get());
        DettachFromScene(scene);
        scene->ForgetObject(this);
    }
    DeletePolygons();
}

void CObject::DeletePolygons()
{
    ForEachPolygon(m_polygons, [](CPolygon* polygon) { delete polygon; });
    m_polygons.KillAll();
}

// On success the object owns the polygon; on 0 for a duplicate or null it takes nothing over. The
// object's position, rotation and scale are not passed on here, so a new polygon gets them with
// the next setter call.
int32_t CObject::AddPolygon(CPolygon* polygon)
{
    if (!polygon)
        return 0;
    polygon->SetParent(this);
    if (!m_polygons.IfNotInsertLast(polygon))
        return 0;
    // Scenes the object is already attached to get the new polygon too, as AttachToScene handed
    // over only those present at the time.
    for (CNode* node = m_scenes.GetHeadNode(); node; node = node->next)
        static_cast<CSceneHandler*>(node->item)->AddPolygon(polygon);
    return 1;
}

// Draw paints from head to tail, so the last polygon lies over the others.
CPolygon* CObject::GetFrontPoly() const
{
    CNode* node = m_polygons.GetHeadNode();
    while (node && node->next)
        node = node->next;
    return node ? static_cast<CPolygon*>(node->item) : nullptr;
}

CPolygon* CObject::GetPolygon(int32_t index) const
{
    int32_t i = 0;
    for (CNode* node = m_polygons.GetHeadNode(); node; node = node->next, ++i)
        if (i == index)
            return static_cast<CPolygon*>(node->item);
    return nullptr;
}

void CObject::SetPosition(double x, double y, double z)
{
    m_posX = x;
    m_posY = y;
    m_posZ = z;
    ForEachPolygon(m_polygons, [&](CPolygon* p) { p->SetPosition(x, y, z); });
}

void CObject::SetRotate(double x, double y, double z)
{
    m_rotX = x;
    m_rotY = y;
    m_rotZ = z;
    ForEachPolygon(m_polygons, [&](CPolygon* p) { p->SetRotate(x, y, z); });
}

void CObject::SetScale(double scale)
{
    m_scale = scale;
    ForEachPolygon(m_polygons, [&](CPolygon* p) { p->SetScale(scale); });
}

void CObject::GetPosition(double& x, double& y, double& z) const
{
    x = m_posX;
    y = m_posY;
    z = m_posZ;
}

void CObject::GetRotate(double& x, double& y, double& z) const
{
    x = m_rotX;
    y = m_rotY;
    z = m_rotZ;
}

void CObject::On()
{
    ForEachPolygon(m_polygons, [](CPolygon* p) { p->On(); });
}

void CObject::Off()
{
    ForEachPolygon(m_polygons, [](CPolygon* p) { p->Off(); });
}

void CObject::StampObject()
{
    ForEachPolygon(m_polygons, [](CPolygon* p) { p->SetStamp(1); });
}

// The camera is not kept here: polygons added later need another call.
void CObject::SetCamera(CCamera* camera)
{
    ForEachPolygon(m_polygons, [camera](CPolygon* p) { p->SetCamera(camera); });
}

int32_t CObject::AttachToScene(CSceneHandler* scene)
{
    if (!scene)
        return 0;
    // A scene already listed ends the call, so its polygons are not handed over twice.
    if (!m_scenes.IfNotInsertLast(scene))
        return 0;
    scene->NoteObject(this);
    ForEachPolygon(m_polygons, [scene](CPolygon* p) { scene->AddPolygon(p); });
    return 1;
}

void CObject::DettachFromScene(CSceneHandler* scene)
{
    if (!scene)
        return;
    ForEachPolygon(m_polygons, [scene](CPolygon* p) { scene->RemovePolygon(p); });
    // The scene is told only when it was really listed here, though the polygons are taken out of
    // it in either case.
    if (m_scenes.DeleteItem(scene))
        scene->UnnoteObject(this);
}

// Drops this side of the link alone and makes no call into the scene.
void CObject::ForgetScene(CSceneHandler* scene)
{
    m_scenes.DeleteItem(scene);
}

int32_t CObject::IsAttachedTo(CSceneHandler* scene)
{
    for (CNode* node = m_scenes.GetHeadNode(); node; node = node->next)
        if (node->item == scene)
            return 1;
    return 0;
}

void CObject::SetClearPoly(CPolygon const* polygon)
{
    if (!polygon)
        return;
    if (!m_clearPolygon)
        m_clearPolygon = std::make_unique<CPolygon>();
    // A copy is kept, so later changes to the polygon leave it alone. A null argument keeps the
    // earlier copy.
    m_clearPolygon->Clone(*polygon);
}

void CObject::Draw(CSceneHandler* scene, Bitmap* bitmap)
{
    if (!scene || !bitmap)
        return;
    for (CNode* node = m_polygons.GetHeadNode(); node; node = node->next) {
        auto* polygon = static_cast<CPolygon*>(node->item);
        if (!polygon->OnFlag())
            continue;
        polygon->RotatePolygon();
        polygon->Project(scene->GetActiveCamera());
        // An unstamped polygon is drawn without a region and leaves the clear polygon as it was. A
        // stamped one replaces its parent's clear polygon, so of several the last drawn remains.
        if (!polygon->IsStamp()) {
            SetPolygonMode(0);
            polygon->DrawToSurface(bitmap, nullptr);
        } else {
            SetPolygonMode(scene->m_filterMode);
            polygon->DrawToSurface(bitmap, m_region.get());
            // Copied before ResetCoords, while the polygon is still turned and projected as it was
            // drawn.
            if (CObject* parent = polygon->GetParent())
                parent->SetClearPoly(polygon);
        }
        polygon->ResetCoords();
    }
}

int CObject::IsPointInside(int32_t x, int32_t y, CSceneHandler* scene)
{
    CCamera* camera = scene ? scene->GetActiveCamera() : nullptr;
    for (CNode* node = m_polygons.GetHeadNode(); node; node = node->next) {
        auto* polygon = static_cast<CPolygon*>(node->item);
        if (!polygon->OnFlag())
            continue;
        polygon->RotatePolygon();
        polygon->Project(camera);
        // The answer is held back so that the coordinates are reset on a hit as well.
        int const hit = polygon->IsPointInside(x, y);
        polygon->ResetCoords();
        if (hit)
            return 1;
    }
    return 0;
}

void CObject::Clone(CObject const& other)
{
    // Cloning from itself would delete the very polygons to be copied.
    if (&other == this)
        return;
    while (m_scenes.First())
        DettachFromScene(static_cast<CSceneHandler*>(m_scenes.Get()));
    DeletePolygons();
    m_posX = m_posY = m_posZ = 0.0;
    m_rotX = m_rotY = m_rotZ = 0.0;
    m_scale = 1.0;
    // At most the first two polygons are copied: from an object with five, indices 0 and 1. The
    // clone is attached to no scene.
    for (int32_t i = 0; i < 2; ++i) {
        CPolygon const* source = other.GetPolygon(i);
        if (!source)
            break;
        auto polygon = std::make_unique<CPolygon>();
        polygon->Clone(*source);
        // AddPolygon also makes this object the parent. A refused polygon stays with the
        // unique_ptr and is freed.
        if (AddPolygon(polygon.get()))
            polygon.release();
    }
    // Cleared first, so that no old clear polygon survives when the source has none.
    m_clearPolygon.reset();
    if (other.m_clearPolygon)
        SetClearPoly(other.m_clearPolygon.get());
    m_region->Copy(other.m_region.get());
}
