/*
 * Plays moves in list order by keeping m_current in step with the cursor of m_moves. AddMove and
 * First rewind to the first move; a caller then applies the current move with Set3D and steps with
 * Next, while Exists tells whether anything is left and may itself enter the next move. Before
 * each step m_previous takes the move that was current, which StampObject uses. The clock is
 * restarted by every rewind and step, so catch-up measures only the time since the last one.
 */
#include "feltscene/move/3dmovelist.h"

#include "feltscene/move/3dmove.h"
#include "feltscene/scene/object.h"
#include "feltscene/scene/polygon.h"
#include "groundwork/core/globals.h"

#include <set>

C3DMoveList::C3DMoveList()
{
    m_clock.Update();
    Init(0, 0);
}

C3DMoveList::~C3DMoveList()
{
    if (m_ownsTargets)
        RemoveAll();
    else
        FreeMoves();
}

void C3DMoveList::FreeMoves()
{
    for (CNode* node = m_moves.GetHeadNode(); node; node = node->next)
        delete static_cast<C3DMove*>(node->item);
    m_moves.KillAll();
    m_current = nullptr;
    m_previous = nullptr;
}

void C3DMoveList::Init(int32_t ownsTargets, int32_t continuous)
{
    // The old flag decides whether the targets go too, so it is replaced only afterwards.
    if (m_ownsTargets)
        RemoveAll();
    else
        FreeMoves();
    m_current = nullptr;
    m_ownsTargets = ownsTargets;
    m_continuous = continuous;
    m_clock.Update();
}

int32_t C3DMoveList::AddMove(C3DMove* move)
{
    if (!move)
        return 0;
    if (!m_moves.IfNotInsertLast(move))
        return 0;
    // Appending while the list plays starts it again from its first move.
    First();
    return 1;
}

C3DMove* C3DMoveList::Get() const
{
    return static_cast<C3DMove*>(m_moves.Get());
}

int32_t C3DMoveList::Delete()
{
    auto* move = static_cast<C3DMove*>(m_moves.Get());
    if (!move)
        return 0;
    // Neither pointer may outlive the move. Once m_current is null, playback stands still until
    // First or Last picks a move.
    if (m_current == move)
        m_current = nullptr;
    if (m_previous == move)
        m_previous = nullptr;
    delete move;
    return m_moves.Delete();
}

C3DMove* C3DMoveList::MoveAt(int32_t index) const
{
    int32_t i = 0;
    for (CNode* node = m_moves.GetHeadNode(); node; node = node->next, ++i)
        if (i == index)
            return static_cast<C3DMove*>(node->item);
    return nullptr;
}

// AddMove lists no move twice, so comparing pointers is enough to tell the position.
bool C3DMoveList::CursorOnLast() const
{
    auto* move = static_cast<C3DMove*>(m_moves.Get());
    return move && move == MoveAt(m_moves.GetNumNodes() - 1);
}

void C3DMoveList::First()
{
    m_clock.Update();
    m_moves.First();
    m_current = Get();
    if (m_current)
        m_current->First();
}

void C3DMoveList::Last()
{
    m_clock.Update();
    m_moves.Last();
    m_current = Get();
    if (m_current)
        m_current->Last();
}

int32_t C3DMoveList::Exists()
{
    if (!m_current)
        return 0;
    if (m_current->Exists())
        return 1;
    m_moves.Next();
    m_current = Get();
    if (!m_current)
        return 0;
    // A move is rewound on entry, since it may still hold the step an earlier run left it at.
    m_current->First();
    return m_current->Exists();
}

// A move of 3 frames has last step 2: three calls take it from step 0 to step 3, and the fourth
// enters the next move.
void C3DMoveList::Next(int32_t catchUp)
{
    m_previous = m_current;
    if (m_current) {
        if (m_current->Exists()) {
            m_current->Next();
        } else {
            m_moves.Next();
            m_current = Get();
            if (m_current) {
                m_current->First();
                if (m_continuous)
                    m_current->Next();
            }
        }
    }
    int32_t const frameTime = glb ? glb->minimumFrameTime : 0;
    // Without a frame time there is nothing to count frames in.
    if (catchUp && frameTime > 0) {
        // The step made above is taken off: 100 elapsed at 30 per frame gives 3 - 1 = 2 more,
        // while 10 elapsed gives -1 and the loop does not run.
        int64_t const frames = int64_t(m_clock.Elapsed()) / frameTime - 1;
        // Each step that moves nothing would be followed only by more of the
        // same: stop at the first.
        for (int64_t i = 0; i < frames; ++i)
            if (!SkipAhead())
                break;
    }
    m_clock.Update();
}

int32_t C3DMoveList::SkipAhead()
{
    m_previous = m_current;
    if (!m_current)
        return 0;
    if (!m_current->Exists()) {
        // Next may run off the end of the list, but catch-up may not: it stays on the last move,
        // so its end values can still be shown.
        if (CursorOnLast())
            return 0;
        m_moves.Next();
        m_current = Get();
        if (!m_current)
            return 0;
        m_current->First();
        // Entering at step 0 uses up this frame; a continuous list goes on to step 1.
        if (!m_continuous)
            return 1;
    }
    // Stopping here keeps a late frame from jumping over the move's end position.
    if (m_current->IsLast())
        return 0;
    m_current->Next();
    return 1;
}

void C3DMoveList::Prev()
{
    m_clock.Update();
    m_previous = m_current;
    if (!m_current)
        return;
    if (m_current->Exists()) {
        m_current->Prev();
        return;
    }
    m_moves.Prev();
    m_current = Get();
    if (m_current) {
        m_current->Last();
        if (m_continuous)
            m_current->Prev();
    }
}

void C3DMoveList::Set3D()
{
    if (m_current)
        m_current->Set3D();
}

void C3DMoveList::StampObject()
{
    if (!m_previous)
        return;
    // An object target has all its polygons stamped, a polygon target just itself, a camera
    // nothing.
    if (CObject* object = m_previous->GetObjectTarget(); object && !m_previous->GetPolygonTarget()
        && !m_previous->GetCameraTarget())
        object->StampObject();
    else if (CPolygon* polygon = m_previous->GetPolygonTarget())
        polygon->SetStamp(1);
}

void C3DMoveList::RemoveAll()
{
    if (!m_ownsTargets)
        return;
    // Several moves (and often all of them) share one target.
    std::set<CObject*> targets;
    for (CNode* node = m_moves.GetHeadNode(); node; node = node->next) {
        auto const* move = static_cast<C3DMove*>(node->item);
        if (!move->GetPolygonTarget() && !move->GetCameraTarget() && move->GetObjectTarget())
            targets.insert(move->GetObjectTarget());
    }
    // The moves hold the target pointers, so these are gathered before the moves are freed. Each
    // target's destructor then takes it off its scenes.
    FreeMoves();
    for (CObject* target : targets)
        delete target;
}
