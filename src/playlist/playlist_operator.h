#pragma once
// CPlaylistOperator: the playlist adapter combined with the current loop mode. It forwards the
// list's "ListItemActived" (row, 0) and "SelectedItemsDeleted" (the list's Delete key removed rows
// and freed their records) on its own subject and raises "LoopModeChanged" (keyword text,
// valid during the call only; the mode object) when a mode is set.
//
// Every operation except SetAdapter, SetLoopMode and GetCount does nothing and returns 0 / null
// when there is no adapter or the list is empty; each makes sure a loop mode exists (playlist loop
// when none was set).
//
// The active row: GetCurrent, HasPrevious, HasNext and CanNavigate first make sure there is one
// (row 0 when none is active) and scroll it into view. An active index that no longer names a row
// (rows deleted under it) counts as none, so Play after such a deletion starts at row 0 rather than
// finding no record.
//
// Ownership: the adapter is borrowed (it lives as long as the list window); the loop mode is a
// singleton. Member of CControlCenter by value.
// Threads: user-interface thread only; no lock.
#include <string>

#include "events/subject.h"

class CClipInfo;
class ILoopMode;
class IPlaylistAdapter;

class CPlaylistOperator : public CObserverOf<CPlaylistOperator>, public ISubject {
public:
    CPlaylistOperator() = default;
    ~CPlaylistOperator() override;
    CPlaylistOperator(const CPlaylistOperator&) = delete;
    CPlaylistOperator& operator=(const CPlaylistOperator&) = delete;

    // Stores the adapter, sets "playlist_loop" and subscribes to the list's "ListItemActived" and
    // "SelectedItemsDeleted" when the adapter is also a subject.
    void SetAdapter(IPlaylistAdapter* adapter);
    IPlaylistAdapter* GetAdapter() const { return adapter_; }

    // Mode whose keyword equals `keyword` ignoring case; playlist loop when none does.
    void SetLoopMode(const std::wstring& keyword);
    ILoopMode* GetLoopMode();

    int GetCount();
    CClipInfo* GetCurrent();
    bool HasPrevious();
    bool HasNext();
    CClipInfo* Previous();  // null when !HasPrevious
    CClipInfo* Next();      // null when !HasNext
    CClipInfo* First();
    CClipInfo* Last();
    // The user's Previous and Next (buttons, keys, MPRIS): the loop mode's own, except that in
    // "single_file_loop" they move to the neighbouring row (wrapping) as in every peer; only the
    // automatic end of an item repeats it (Next above, used by the end of an item).
    bool HasUserPrevious();
    bool HasUserNext();
    CClipInfo* UserPrevious();  // null when !HasUserPrevious
    CClipInfo* UserNext();      // null when !HasUserNext
    bool CanNavigate();
    bool AllFailed();

    // Used by the loop modes: the active row's record, and the adapter's SetActive.
    CClipInfo* ActiveRecord();

private:
    bool EnsureMode();
    ILoopMode* UserMode();
    bool Empty();
    void EnsureActive();
    void OnListItemActived(ISubject* subject, EventArg arg1, EventArg arg2);
    void OnSelectedItemsDeleted(ISubject* subject, EventArg arg1, EventArg arg2);

    IPlaylistAdapter* adapter_ = nullptr;
    ISubject* adapterSubject_ = nullptr;
    ILoopMode* mode_ = nullptr;
};
