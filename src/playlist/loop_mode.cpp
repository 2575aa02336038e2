/*
 * Moves the active row of the operator's list as the loop mode asks and returns the record that is
 * active afterwards. The base class stays on the current row; the playlist modes get the adapter,
 * work out a row number, set it active and then read the record through GetCurrent, so SetActive
 * has to come first. The position lives in the adapter, not in the mode, which is why one shared
 * instance of each mode is enough.
 */
#include "playlist/loop_mode.h"

#include <cstdlib>

#include "playlist/playlist_adapter.h"
#include "playlist/playlist_operator.h"

// Singletons are created on first use and never destroyed (they have no data; leaking them keeps
// them valid during static destruction).
#define TVX_LOOP_MODE_INSTANCE(Class)         \
    Class* Class::Instance() {                \
        static Class* instance = new Class(); \
        return instance;                      \
    }
TVX_LOOP_MODE_INSTANCE(CLoopModeSingleFileOnce)
TVX_LOOP_MODE_INSTANCE(CLoopModeSingleFileLoop)
TVX_LOOP_MODE_INSTANCE(CLoopModePlaylistOnce)
TVX_LOOP_MODE_INSTANCE(CLoopModePlaylistLoop)
TVX_LOOP_MODE_INSTANCE(CLoopModePlaylistShuffle)
#undef TVX_LOOP_MODE_INSTANCE

CClipInfo* ILoopMode::GetCurrent(CPlaylistOperator& op) { return op.ActiveRecord(); }
CClipInfo* ILoopMode::First(CPlaylistOperator& op) { return GetCurrent(op); }
CClipInfo* ILoopMode::Last(CPlaylistOperator& op) { return GetCurrent(op); }
CClipInfo* ILoopMode::Previous(CPlaylistOperator& op) { return GetCurrent(op); }
CClipInfo* ILoopMode::Next(CPlaylistOperator& op) { return GetCurrent(op); }
bool ILoopMode::HasPrevious(CPlaylistOperator&) { return false; }
bool ILoopMode::HasNext(CPlaylistOperator&) { return false; }

namespace {

IPlaylistAdapter* ListOf(CPlaylistOperator& op) { return op.GetAdapter(); }

}  // namespace

CClipInfo* CLoopModePlaylistOnce::First(CPlaylistOperator& op) {
    IPlaylistAdapter* list = ListOf(op);
    // An empty list has no row 0 to activate, so the active row is left as it is.
    if (list && list->GetCount() > 0) list->SetActive(0);
    return GetCurrent(op);
}

CClipInfo* CLoopModePlaylistOnce::Last(CPlaylistOperator& op) {
    IPlaylistAdapter* list = ListOf(op);
    if (list && list->GetCount() > 0) list->SetActive(list->GetCount() - 1);
    return GetCurrent(op);
}

CClipInfo* CLoopModePlaylistOnce::Previous(CPlaylistOperator& op) {
    IPlaylistAdapter* list = ListOf(op);
    if (!list) return nullptr;
    const int n = list->GetCount();
    if (n > 0) {
        int a = list->GetActive() - 1;
        // With n = 3, row 0 gives -1 and wraps to 2; no active row (-1) gives -2 and also lands on
        // 2. The upper test catches an active index left beyond a list that has shrunk.
        if (a < 0 || a >= n) a = n - 1;  // the one before row 0 is the last
        list->SetActive(a);
    }
    return GetCurrent(op);
}

CClipInfo* CLoopModePlaylistOnce::Next(CPlaylistOperator& op) {
    IPlaylistAdapter* list = ListOf(op);
    if (!list) return nullptr;
    const int n = list->GetCount();
    if (n > 0) {
        int a = list->GetActive() + 1;
        // With n = 3, row 2 gives 3 and wraps to 0. No active row (-1) gives 0, so playback starts
        // at the top.
        if (a < 0 || a >= n) a = 0;  // the one after the last row is row 0
        list->SetActive(a);
    }
    return GetCurrent(op);
}

// Previous and Next wrap regardless of this answer, so a caller that wants to stop at the ends
// must ask here first.
bool CLoopModePlaylistOnce::HasPrevious(CPlaylistOperator& op) {
    IPlaylistAdapter* list = ListOf(op);
    return list && list->GetActive() > 0;
}

bool CLoopModePlaylistOnce::HasNext(CPlaylistOperator& op) {
    IPlaylistAdapter* list = ListOf(op);
    // With nothing active (-1) this is true for a list with rows and false for an empty one, where
    // -1 < -1 fails.
    return list && list->GetActive() < list->GetCount() - 1;
}

namespace {

CClipInfo* RandomRow(CPlaylistOperator& op, ILoopMode& mode) {
    IPlaylistAdapter* list = op.GetAdapter();
    if (!list) return nullptr;
    const int n = list->GetCount();
    // The test also keeps the remainder from dividing by zero on an empty list.
    if (n > 0) list->SetActive(std::rand() % n);
    return mode.GetCurrent(op);
}

}  // namespace

CClipInfo* CLoopModePlaylistShuffle::Previous(CPlaylistOperator& op) { return RandomRow(op, *this); }
CClipInfo* CLoopModePlaylistShuffle::Next(CPlaylistOperator& op) { return RandomRow(op, *this); }
