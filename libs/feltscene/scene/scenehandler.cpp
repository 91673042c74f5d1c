/*
 * Runs a scene frame by frame. Handler first steps the move lists, then rotates, projects, draws
 * and resets each switched-on polygon, collecting the drawn rectangles for the caller until the
 * next frame. A move list that ends stamps its object, and DrawPolygon answers the stamp with one
 * resting draw. The scene holds plain pointers, so whatever is deleted must first be taken out,
 * which objects arrange through ForgetObject and ForgetScene. All drawing goes through the
 * rasteriser in glb, whose mode and last region are shared state.
 */
#include "feltscene/scene/scenehandler.h"

#include "feltscene/move/3dmove.h"
#include "feltscene/move/3dmovelist.h"
#include "feltscene/scene/camera.h"
#include "feltscene/scene/object.h"
#include "feltscene/scene/polygon.h"
#include "feltscene/scene/projection.h"
#include "groundwork/core/globals.h"
#include "groundwork/log/log.h"
#include "groundwork/render/screenbase.h"

#include <algorithm>

static ox::log::Log const log("game.components.card.scenehandler");

namespace {

CScreenBase* Screen()
{
    return glb ? glb->screenBase : nullptr;
}

void SetPolygonMode(int32_t filter)
{
    if (CScreenBase* screen = Screen())
        screen->SetPolygonMode(1, filter);
}

// Compares addresses only and does nothing when the item is not in the list.
template<typename T> void Erase(std::vector<T*>& items, T* item)
{
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

// Keeps insertion order, which is the drawing order when depth sorting is off. A polygon listed
// twice would be drawn twice per frame.
template<typename T> void AppendUnlessPresent(std::vector<T*>& items, T* item)
{
    if (item && std::find(items.begin(), items.end(), item) == items.end())
        items.push_back(item);
}

} // namespace

CSceneHandler::~CSceneHandler()
{
    // ForgetScene does not call back into this scene, so m_objects stays unchanged while the loop
    // walks it.
    for (CObject* object : m_objects)
        object->ForgetScene(this);
    m_objects.clear();
    RemoveAllPolygons();
    RemoveAllCameras();
}

void CSceneHandler::Init(int32_t first, int32_t second)
{
    m_initFirst = first;
    m_initSecond = second;
}

void CSceneHandler::AddPolygon(CPolygon* polygon)
{
    AppendUnlessPresent(m_polygons, polygon);
}

void CSceneHandler::RemovePolygon(CPolygon* polygon)
{
    Erase(m_polygons, polygon);
}

// Listing a camera does not make it active; SetActiveCamera does that separately.
void CSceneHandler::AddCamera(CCamera* camera)
{
    AppendUnlessPresent(m_cameras, camera);
}

void CSceneHandler::RemoveCamera(CCamera* camera)
{
    Erase(m_cameras, camera);
    if (m_activeCamera == camera)
        m_activeCamera = nullptr;
}

// The object does the attaching because it keeps its own list of scenes, and both sides must
// agree.
int32_t CSceneHandler::AddObject(CObject* object)
{
    return object ? object->AttachToScene(this) : 0;
}

void CSceneHandler::RemoveObject(CObject* object)
{
    if (object)
        object->DettachFromScene(this);
}

void CSceneHandler::RemoveAllPolygons()
{
    m_polygons.clear();
    m_moveRecords.clear();
}

void CSceneHandler::RemoveAllCameras()
{
    m_cameras.clear();
}

void CSceneHandler::NoteObject(CObject* object)
{
    AppendUnlessPresent(m_objects, object);
}

void CSceneHandler::UnnoteObject(CObject* object)
{
    Erase(m_objects, object);
}

// Must run while the object's polygons still exist, since a move's polygon target is asked for its
// parent. Every recorded list must be alive too. All moves are checked, not just the current one,
// because a later one would otherwise reach a deleted target.
void CSceneHandler::ForgetObject(CObject* object)
{
    UnnoteObject(object);
    for (MoveRecord const& record : m_moveRecords) {
        for (int32_t i = 0; i < record.list->GetNumMoves(); ++i) {
            C3DMove* move = record.list->MoveAt(i);
            if (move->GetObjectTarget() == object)
                move->SetObjectTarget(nullptr);
            if (move->GetPolygonTarget() && move->GetPolygonTarget()->GetParent() == object)
                move->SetPolygonTarget(nullptr);
        }
    }
}

// Duplicates are not filtered: a list inserted twice has two records and is stepped twice per
// frame.
void CSceneHandler::InsertMoveList(C3DMoveList* list, int32_t removeWhenDone, int32_t flag)
{
    if (list)
        m_moveRecords.push_back({ list, removeWhenDone, flag });
}

void CSceneHandler::RemoveMoveList(C3DMoveList* list)
{
    m_moveRecords.erase(std::remove_if(m_moveRecords.begin(), m_moveRecords.end(),
                            [list](MoveRecord const& record) { return record.list == list; }),
        m_moveRecords.end());
}

// A finished list that stays recorded because removeWhenDone is 0 does not count.
int32_t CSceneHandler::IsAnyPolyAnim()
{
    for (MoveRecord const& record : m_moveRecords)
        if (record.list->Exists())
            return 1;
    return 0;
}

void CSceneHandler::UpdateAllMoves()
{
    // A removed record's successor moves into its place and is updated in
    // the same pass.
    for (size_t i = 0; i < m_moveRecords.size();) {
        MoveRecord const record = m_moveRecords[i];
        bool remove = false;
        if (record.list->Exists()) {
            // The current step is applied before the list moves on; the other way round, the step
            // chosen by First would never be shown.
            record.list->Set3D();
            record.list->Next(1);
            // Runs only in the pass in which the list ends. Handler draws after this, so the
            // resting draw comes in the same frame. A list kept with removeWhenDone 0 takes the
            // else branch from then on and is not stamped again.
            if (!record.list->Exists()) {
                record.list->StampObject();
                remove = record.removeWhenDone != 0;
            }
        } else {
            remove = record.removeWhenDone != 0;
        }
        if (remove)
            m_moveRecords.erase(m_moveRecords.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

void CSceneHandler::StartAnim(C3DMoveList* list, CObject* object)
{
    if (!list) {
        log.Error("CSceneHandler::StartAnim no valid activeMoveList");
        return;
    }
    AddObject(object);
    if (object)
        object->On();
    // With removeWhenDone 1, UpdateAllMoves drops the record once the list ends; the list itself
    // remains the caller's to delete.
    InsertMoveList(list, 1, 1);
    // Every move needs the target, as each becomes the current one in its turn.
    for (int32_t i = 0; i < list->GetNumMoves(); ++i)
        list->MoveAt(i)->SetObjectTarget(object);
    list->First();
}

// Draws at once into the given bitmap, not the scene's target, and records no move list. With a
// null list the object is drawn where it stands. It stays switched on afterwards.
void CSceneHandler::DrawLastFrame(C3DMoveList* list, CObject* object, Bitmap* bitmap)
{
    if (!object) {
        log.Error("CSceneHandler::DrawLastFrame no valid activeObject");
        return;
    }
    object->On();
    if (list) {
        // Last has to come before GetCurrentMove, which then yields the final move. Only that one
        // needs the target, since Set3D is called just once.
        list->Last();
        if (C3DMove* move = list->GetCurrentMove())
            move->SetObjectTarget(object);
        list->Set3D();
    }
    object->StampObject();
    object->Draw(this, bitmap);
}

void CSceneHandler::DrawFirstFrame(C3DMoveList* list, CObject* object, Bitmap* bitmap)
{
    if (!object)
        return;
    object->On();
    if (list) {
        // The same sequence as DrawLastFrame, but from the list's start.
        list->First();
        if (C3DMove* move = list->GetCurrentMove())
            move->SetObjectTarget(object);
        list->Set3D();
    }
    object->StampObject();
    object->Draw(this, bitmap);
}

// Stores a copy, because the rasteriser reuses its region for the next draw. A null rectangle is
// skipped, so a quad that missed the target adds nothing.
void CSceneHandler::PushLastDrawnRect()
{
    CScreenBase* screen = Screen();
    if (!screen)
        return;
    CRect const* drawn = screen->GetLastDrawnRegion();
    if (drawn && !drawn->IsNull())
        m_lastDrawn.push_back(*drawn);
}

void CSceneHandler::DrawStep(CPolygon* polygon)
{
    // The rasteriser keeps its last region when a quad lands off the
    // target; emptied first, it tells this draw's area from an older one.
    if (CScreenBase* screen = Screen())
        screen->GetLastDrawnRegion()->SetEmpty();
    if (m_target) {
        CObject* parent = polygon->GetParent();
        polygon->DrawToSurface(m_target, parent ? parent->GetClip() : nullptr);
    }
    PushLastDrawnRect();
}

void CSceneHandler::DrawPolygon(CPolygon* polygon)
{
    // The previous polygon may have left the filter mode set, so each one starts from plain.
    SetPolygonMode(0);
    if (!polygon->IsStamp()) {
        DrawStep(polygon);
        return;
    }
    // Cleared before drawing, so the resting style is used for one frame only. With both skip
    // flags 0 the polygon is drawn twice, plain and then filtered, and can add two rectangles.
    polygon->SetStamp(0);
    if (!m_skipFirstStampDraw)
        DrawStep(polygon);
    SetPolygonMode(m_filterMode);
    if (!m_skipSecondStampDraw)
        DrawStep(polygon);
    // Taken while the corners are still rotated and projected; Handler resets them only after this
    // returns.
    if (CObject* parent = polygon->GetParent())
        parent->SetClearPoly(polygon);
}

// Moves go first so that the frame shows their new positions. The walk uses copied pointers, not
// copied polygons, so a polygon must not be deleted while it runs.
void CSceneHandler::Handler()
{
    UpdateAllMoves();
    m_lastDrawn.clear();
    // A copy: drawing never changes the scene's lists, but a caller's
    // objects may, and the walk must not see it half done.
    std::vector<CPolygon*> const polygons = m_polygons;
    if (!m_depthSorted) {
        for (CPolygon* polygon : polygons) {
            if (!polygon->OnFlag())
                continue;
            polygon->RotatePolygon();
            polygon->Project(m_activeCamera);
            DrawPolygon(polygon);
            // Without this, a polygon turned by 10 degrees would stand at 20 in the next frame.
            polygon->ResetCoords();
        }
        return;
    }
    // Sorting needs every depth, and a depth is known only after Project, so projecting and
    // drawing are separate passes.
    std::vector<CPolygon*> drawn;
    for (CPolygon* polygon : polygons) {
        if (!polygon->OnFlag())
            continue;
        polygon->RotatePolygon();
        polygon->Project(m_activeCamera);
        // Emptied before any drawing starts, so one polygon of an object cannot wipe the area
        // another has just recorded.
        if (CObject* parent = polygon->GetParent())
            parent->GetClip()->SetEmpty();
        drawn.push_back(polygon);
    }
    // The farthest comes first, so nearer polygons cover it. Equal depths keep list order: 500,
    // 300, 500 draws the first, the third, then the second.
    std::stable_sort(drawn.begin(), drawn.end(),
        [](CPolygon const* a, CPolygon const* b) { return a->GetDepth() > b->GetDepth(); });
    for (CPolygon* polygon : drawn)
        DrawPolygon(polygon);
    for (CPolygon* polygon : drawn)
        polygon->ResetCoords();
}

int CSceneHandler::IsPointInside(int32_t x, int32_t y, CObject* object)
{
    return object ? object->IsPointInside(x, y, this) : 0;
}

// A polygon's own camera plays no part here. The point passes through one rotation, which turns
// the sign of y: with an all-zero camera, fy and cy 300, y 10 and z 300 give screenY (-10 + 300) *
// 2 = 580, above the centre at 600.
int32_t CSceneHandler::ProjectPoint2Screen(double x, double y, double z, int32_t& screenX, int32_t& screenY) const
{
    CCamera const* camera = m_activeCamera ? m_activeCamera : DefaultCamera();
    double px = x - camera->X();
    double py = y - camera->Y();
    double pz = z - camera->Z();
    RotatePoint(px, py, pz, -camera->XRotate(), -camera->YRotate(), -camera->ZRotate());
    return PerspectivePoint(px, py, pz, screenX, screenY) ? 1 : 0;
}
