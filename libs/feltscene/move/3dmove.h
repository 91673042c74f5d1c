#pragma once

#include "feltscene/move/pointmove.h"

#include <cstdint>

class CCamera;
class CObject;
class CPolygon;

// One keyframed move: seven tracks (position x, y, z, scale, rotation x, y,
// z) applied to one target, a polygon, a camera or an object. The target is
// not owned.
class C3DMove {
public:
    enum Track : int32_t { kX, kY, kZ, kScale, kRotX, kRotY, kRotZ, kTrackCount };

    C3DMove() = default;
    ~C3DMove() { Exit(); }
    C3DMove(C3DMove const&) = delete;
    C3DMove& operator=(C3DMove const&) = delete;

    // Clears targets, tracks and frames.
    void Exit();

    // Each track from `from` to `to` (linear) or with the curve bulges a and
    // b, over the move's frames.
    void SetX(double from, double to) { SetTrack(kX, from, to); }
    void SetX(double from, double a, double to, double b) { SetTrack(kX, from, a, to, b); }
    void SetY(double from, double to) { SetTrack(kY, from, to); }
    void SetY(double from, double a, double to, double b) { SetTrack(kY, from, a, to, b); }
    void SetZ(double from, double to) { SetTrack(kZ, from, to); }
    void SetZ(double from, double a, double to, double b) { SetTrack(kZ, from, a, to, b); }
    void SetScale(double from, double to) { SetTrack(kScale, from, to); }
    void SetScale(double from, double a, double to, double b) { SetTrack(kScale, from, a, to, b); }
    void SetRotX(double from, double to) { SetTrack(kRotX, from, to); }
    void SetRotX(double from, double a, double to, double b) { SetTrack(kRotX, from, a, to, b); }
    void SetRotY(double from, double to) { SetTrack(kRotY, from, to); }
    void SetRotY(double from, double a, double to, double b) { SetTrack(kRotY, from, a, to, b); }
    void SetRotZ(double from, double to) { SetTrack(kRotZ, from, to); }
    void SetRotZ(double from, double a, double to, double b) { SetTrack(kRotZ, from, a, to, b); }

    // A move without target from one point to another, unturned, scale 1.
    void Init(double x0, double y0, double z0, double x1, double y1, double z1, int32_t frames);
    // A move of the target that holds it where it is: every track runs from
    // the target's value to itself without steps until the caller sets the
    // tracks that move.
    void Init(CPolygon* polygon, int32_t frames);
    void Init(CCamera* camera, int32_t frames);
    void Init(CObject* object, int32_t frames);

    void First();
    void Next();
    void Prev();
    void Last();
    // The X track's answers.
    [[nodiscard]] int32_t IsLast() const { return m_tracks[kX].IsLast(); }
    [[nodiscard]] int32_t Exists() const { return m_tracks[kX].Exists(); }

    // Applies the tracks' current values to the target.
    void Set3D();
    void Get3DPos(double& x, double& y, double& z) const;
    void Get3DRot(double& x, double& y, double& z) const;
    // The polygon target, else the camera target, else the object target.
    [[nodiscard]] void* GetObjectPtr() const;

    void SetObjectTarget(CObject* object) { m_object = object; }
    void SetPolygonTarget(CPolygon* polygon) { m_polygon = polygon; }
    [[nodiscard]] CObject* GetObjectTarget() const { return m_object; }
    [[nodiscard]] CPolygon* GetPolygonTarget() const { return m_polygon; }
    [[nodiscard]] CCamera* GetCameraTarget() const { return m_camera; }
    [[nodiscard]] CPointMove const& GetTrack(Track track) const { return m_tracks[track]; }
    [[nodiscard]] int32_t GetFrames() const { return m_frames; }

private:
    void SetTrack(Track track, double from, double to) { m_tracks[track].Set(from, to, m_frames); }
    void SetTrack(Track track, double from, double a, double to, double b) { m_tracks[track].Set(from, a, to, b, m_frames); }
    void HoldStill(double const (&values)[kTrackCount]);

    CObject* m_object { nullptr };
    CPointMove m_tracks[kTrackCount];
    CPolygon* m_polygon { nullptr };
    CCamera* m_camera { nullptr };
    int32_t m_frames { 0 };
};
