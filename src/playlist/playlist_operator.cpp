/*
 * A navigation call first asks Empty, which answers early for a missing or empty list and makes
 * sure a mode exists. Where the active row matters, EnsureActive then settles it, and the loop
 * mode makes the decision with this object as its argument. The user's variants take the same path
 * but ask UserMode instead of the current mode. In the other direction, SetAdapter subscribes to
 * the list's events, and the two handlers raise them again for this object's own observers.
 */
#include "playlist/playlist_operator.h"

#include "events/event_names.h"
#include "playlist/loop_mode.h"
#include "playlist/playlist_adapter.h"
#include "playlist/playlist_sort.h"

// The list belongs to the main window, which is destroyed first; it is not touched here.
CPlaylistOperator::~CPlaylistOperator() = default;

void CPlaylistOperator::SetAdapter(IPlaylistAdapter* adapter) {
    // Detaching calls into the old subject, so the adapter being replaced must still exist here.
    // Without this step the old list's events would go on being forwarded.
    if (adapterSubject_) adapterSubject_->DetachAll(this);
    adapterSubject_ = nullptr;
    adapter_ = adapter;
    // Runs after adapter_ is set, so an observer of the mode change already finds the new list. A
    // mode chosen earlier is reset by this.
    SetLoopMode(L"playlist_loop");
    // The cast gives null for a null adapter too, so SetAdapter(nullptr) leaves the operator
    // without a list.
    if (auto* subject = dynamic_cast<ISubject*>(adapter)) {
        adapterSubject_ = subject;
        Subscribe(*subject, event_names::kListItemActived, &CPlaylistOperator::OnListItemActived);
        Subscribe(*subject, event_names::kSelectedItemsDeleted, &CPlaylistOperator::OnSelectedItemsDeleted);
    }
}

void CPlaylistOperator::OnSelectedItemsDeleted(ISubject*, EventArg arg1, EventArg arg2) {
    Notify(event_names::kSelectedItemsDeleted, arg1, arg2);
}

void CPlaylistOperator::OnListItemActived(ISubject*, EventArg arg1, EventArg arg2) {
    Notify(event_names::kListItemActived, arg1, arg2);
}

void CPlaylistOperator::SetLoopMode(const std::wstring& keyword) {
    ILoopMode* modes[] = {CLoopModeSingleFileOnce::Instance(), CLoopModeSingleFileLoop::Instance(),
                          CLoopModePlaylistOnce::Instance(), CLoopModePlaylistLoop::Instance(),
                          CLoopModePlaylistShuffle::Instance()};
    ILoopMode* chosen = CLoopModePlaylistLoop::Instance();
    for (ILoopMode* mode : modes)
        if (CompareTitleText(mode->GetName(), keyword) == 0) {
            chosen = mode;
            break;
        }
    mode_ = chosen;
    // Raised on every call, even when the mode stays the same. The keyword goes out as given: for
    // an unknown "abc" the text is "abc" but the object is playlist loop, so only the object tells
    // the mode in force.
    Notify(event_names::kLoopModeChanged, reinterpret_cast<EventArg>(keyword.c_str()),
           reinterpret_cast<EventArg>(mode_));
}

ILoopMode* CPlaylistOperator::GetLoopMode() {
    EnsureMode();
    return mode_;
}

bool CPlaylistOperator::EnsureMode() {
    if (!mode_) mode_ = CLoopModePlaylistLoop::Instance();
    return true;
}

bool CPlaylistOperator::Empty() {
    EnsureMode();
    return !adapter_ || adapter_->GetCount() <= 0;
}

void CPlaylistOperator::EnsureActive() {
    const int n = adapter_->GetCount();
    const int a = adapter_->GetActive();
    // Callers check Empty first, because adapter_ is used unchecked and row 0 must exist. With 3
    // rows, an active index of -1 or 5 becomes 0, while 2 stays.
    if (a < 0 || a >= n) adapter_->SetActive(0);
    adapter_->EnsureVisible(adapter_->GetActive());
}

CClipInfo* CPlaylistOperator::ActiveRecord() {
    if (!adapter_) return nullptr;
    return adapter_->GetItemData(adapter_->GetActive());
}

int CPlaylistOperator::GetCount() {
    EnsureMode();
    return adapter_ ? adapter_->GetCount() : 0;
}

CClipInfo* CPlaylistOperator::GetCurrent() {
    if (Empty()) return nullptr;
    EnsureActive();
    return mode_->GetCurrent(*this);
}

bool CPlaylistOperator::HasPrevious() {
    if (Empty()) return false;
    EnsureActive();
    return mode_->HasPrevious(*this);
}

bool CPlaylistOperator::HasNext() {
    if (Empty()) return false;
    EnsureActive();
    return mode_->HasNext(*this);
}

CClipInfo* CPlaylistOperator::Previous() {
    // HasPrevious also settles the active row, so the mode steps from there.
    if (!HasPrevious()) return nullptr;
    return mode_->Previous(*this);
}

CClipInfo* CPlaylistOperator::Next() {
    if (!HasNext()) return nullptr;
    return mode_->Next(*this);
}

ILoopMode* CPlaylistOperator::UserMode() {
    EnsureMode();
    // Only the answer is swapped. mode_ keeps the single-file loop, so Next still repeats through
    // that mode.
    if (mode_ == CLoopModeSingleFileLoop::Instance()) return CLoopModePlaylistLoop::Instance();
    return mode_;
}

bool CPlaylistOperator::HasUserPrevious() {
    if (Empty()) return false;
    EnsureActive();
    return UserMode()->HasPrevious(*this);
}

bool CPlaylistOperator::HasUserNext() {
    if (Empty()) return false;
    EnsureActive();
    return UserMode()->HasNext(*this);
}

CClipInfo* CPlaylistOperator::UserPrevious() {
    if (!HasUserPrevious()) return nullptr;
    return UserMode()->Previous(*this);
}

CClipInfo* CPlaylistOperator::UserNext() {
    if (!HasUserNext()) return nullptr;
    return UserMode()->Next(*this);
}

CClipInfo* CPlaylistOperator::First() {
    if (Empty()) return nullptr;
    return mode_->First(*this);
}

CClipInfo* CPlaylistOperator::Last() {
    if (Empty()) return nullptr;
    return mode_->Last(*this);
}

bool CPlaylistOperator::CanNavigate() {
    if (Empty()) return false;
    EnsureActive();
    return true;
}

bool CPlaylistOperator::AllFailed() {
    // An empty list counts as not failed.
    if (Empty()) return false;
    return adapter_->AllFailed();
}
