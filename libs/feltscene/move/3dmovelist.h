#pragma once

#include "groundwork/container/llist.h"
#include "groundwork/core/tick.h"

#include <cstdint>

class C3DMove;

// Plays a sequence of moves one after the other, one step per frame, and
// catches up when frames took longer than the minimum frame time. The list
// owns its moves and, when told so, the moves' object targets.
//
// A move shows steps 0 ... N and then one more step (answered with its end
// values) before the list goes on; with `continuous` set the next move
// starts at its step 1.
class C3DMoveList {
public:
    C3DMoveList();
    ~C3DMoveList();
    C3DMoveList(C3DMoveList const&) = delete;
    C3DMoveList& operator=(C3DMoveList const&) = delete;

    // Empties the list (deleting the targets when it owned them so far) and
    // takes the new flags. A list that owns its targets must hold only moves
    // whose target is an object.
    void Init(int32_t ownsTargets, int32_t continuous);
    // Takes ownership of `move` and appends it unless it is in the list
    // already; either way the list rewinds. 0 only when no node could be had.
    int32_t AddMove(C3DMove* move);
    // The move under the list's cursor; Delete removes (and frees) it.
    [[nodiscard]] C3DMove* Get() const;
    int32_t Delete();

    void First();
    void Last();
    // 1 while the current move has steps left; else it goes on to the next
    // move, rewinds it and answers for that one; 0 at the end.
    int32_t Exists();
    // One step; with `catchUp` also the frames that the time since the last
    // step holds beyond one, never past a move's last step nor the last move.
    void Next(int32_t catchUp);
    // One frame of catch-up. 1 when it stepped or entered a move.
    int32_t SkipAhead();
    void Prev();

    void Set3D();
    // Stamps the target of the move that was current before the last step.
    void StampObject();
    // Deletes the moves and, once each, their object targets; only a list
    // that owns its targets does anything.
    void RemoveAll();

    [[nodiscard]] C3DMove* GetCurrentMove() const { return m_current; }
    [[nodiscard]] C3DMove* GetPreviousMove() const { return m_previous; }
    [[nodiscard]] int32_t GetNumMoves() const { return m_moves.GetNumNodes(); }
    // The move at a 0-based index, without moving the list's cursor.
    [[nodiscard]] C3DMove* MoveAt(int32_t index) const;
    [[nodiscard]] int32_t OwnsTargets() const { return m_ownsTargets; }
    [[nodiscard]] int32_t IsContinuous() const { return m_continuous; }

private:
    void FreeMoves();
    bool CursorOnLast() const;

    C3DMove* m_current { nullptr };
    CLList m_moves;
    C3DMove* m_previous { nullptr };
    int32_t m_continuous { 0 };
    int32_t m_ownsTargets { 0 };
    Tick m_clock;
};
