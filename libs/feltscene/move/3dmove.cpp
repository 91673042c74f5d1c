/*
 * Drives one target's position, rotation and scale from seven number tracks that step together.
 * Each Init clears the move and fills the tracks; the caller may then replace some of them. First,
 * Next, Prev and Last only shift the tracks, and the target changes when Set3D hands it their
 * current values. The X track alone answers whether the move still runs, so it needs real steps
 * even when x stays put.
 */
#include "feltscene/move/3dmove.h"

#include "feltscene/scene/camera.h"
#include "feltscene/scene/object.h"
#include "feltscene/scene/polygon.h"

void C3DMove::Exit()
{
    m_object = nullptr;
    m_polygon = nullptr;
    m_camera = nullptr;
    for (CPointMove& track : m_tracks)
        track = CPointMove();
    m_frames = 0;
}

void C3DMove::Init(double x0, double y0, double z0, double x1, double y1, double z1, int32_t frames)
{
    Exit();
    // SetTrack passes m_frames on, so it must be in place before the setters. With 10 frames the
    // last step is 9, and x from 0 to 90 stands at 90 * 3 / 9 = 30 on step 3.
    m_frames = frames;
    SetX(x0, x1);
    SetY(y0, y1);
    SetZ(z0, z1);
    SetRotX(0.0, 0.0);
    SetRotY(0.0, 0.0);
    SetRotZ(0.0, 0.0);
    SetScale(1.0, 1.0);
}

// Relies on m_frames being 0: the last step becomes -1, step 0 is already past it, and GetPoint
// answers the end value, which is the held one.
void C3DMove::HoldStill(double const (&values)[kTrackCount])
{
    // With frames still 0 the tracks get no steps at all.
    for (int i = 0; i < kTrackCount; ++i)
        SetTrack(Track(i), values[i], values[i]);
}

void C3DMove::Init(CPolygon* polygon, int32_t frames)
{
    Exit();
    m_polygon = polygon;
    if (polygon) {
        double v[kTrackCount];
        polygon->GetPosition(v[kX], v[kY], v[kZ]);
        polygon->GetRotate(v[kRotX], v[kRotY], v[kRotZ]);
        v[kScale] = polygon->GetScale();
        HoldStill(v);
    }
    // Set after HoldStill, so that tracks the caller sets next get the real step count. With a
    // null polygon the tracks stay unset and answer -1.0.
    m_frames = frames;
}

void C3DMove::Init(CCamera* camera, int32_t frames)
{
    Exit();
    m_camera = camera;
    if (camera) {
        double v[kTrackCount];
        camera->GetPosition(v[kX], v[kY], v[kZ]);
        camera->GetRotate(v[kRotX], v[kRotY], v[kRotZ]);
        // Set3D gives a camera no scale, but HoldStill reads all seven values.
        v[kScale] = 1.0;
        HoldStill(v);
    }
    m_frames = frames;
}

void C3DMove::Init(CObject* object, int32_t frames)
{
    Exit();
    m_object = object;
    if (object) {
        double v[kTrackCount];
        object->GetPosition(v[kX], v[kY], v[kZ]);
        object->GetRotate(v[kRotX], v[kRotY], v[kRotZ]);
        v[kScale] = object->GetScale();
        HoldStill(v);
    }
    m_frames = frames;
}

void C3DMove::First()
{
    for (CPointMove& track : m_tracks)
        track.First();
}

void C3DMove::Next()
{
    for (CPointMove& track : m_tracks)
        track.Next();
}

void C3DMove::Prev()
{
    for (CPointMove& track : m_tracks)
        track.Prev();
}

void C3DMove::Last()
{
    for (CPointMove& track : m_tracks)
        track.Last();
}

void C3DMove::Set3D()
{
    double x, y, z, rx, ry, rz;
    Get3DPos(x, y, z);
    Get3DRot(rx, ry, rz);
    double const scale = m_tracks[kScale].GetPoint();
    // One target is served, in the same order of preference as in GetObjectPtr.
    if (m_polygon) {
        m_polygon->SetPosition(x, y, z);
        m_polygon->SetRotate(rx, ry, rz);
        m_polygon->SetScale(scale);
    } else if (m_camera) {
        m_camera->SetPosition(x, y, z);
        m_camera->SetRotate(rx, ry, rz);
    } else if (m_object) {
        m_object->SetPosition(x, y, z);
        m_object->SetRotate(rx, ry, rz);
        m_object->SetScale(scale);
    }
}

void C3DMove::Get3DPos(double& x, double& y, double& z) const
{
    x = m_tracks[kX].GetPoint();
    y = m_tracks[kY].GetPoint();
    z = m_tracks[kZ].GetPoint();
}

void C3DMove::Get3DRot(double& x, double& y, double& z) const
{
    x = m_tracks[kRotX].GetPoint();
    y = m_tracks[kRotY].GetPoint();
    z = m_tracks[kRotZ].GetPoint();
}

void* C3DMove::GetObjectPtr() const
{
    if (m_polygon)
        return m_polygon;
    if (m_camera)
        return m_camera;
    return m_object;
}
