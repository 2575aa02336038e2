#pragma once
// CSkinPlaylist: the main window's playlist control as the playlist interface. A CSkinList (the
// skinned list view, its rows, colours and events) that implements IPlaylistAdapter over its rows
// and knows their records: a row's record is a CClipInfo, failed when its load-failed flag is set,
// freed with delete. Sorting uses the playlist's keys and comparisons (playlist/playlist_sort.h)
// and keeps the active mark on its row.
//
// The control center finds the list's "ListItemActived" through the adapter (CSkinList is an
// ISubject), so it drives this list exactly as it drives CMemoryPlaylist.
//
// Ownership: the main window holds it as a member; it owns its rows' records.
// Threads: user-interface thread only.
#include "playlist/playlist_adapter.h"
#include "playlist/playlist_sort.h"
#include "skin/skin_list.h"

class CSkinPlaylist : public CSkinList, public IPlaylistAdapter {
public:
    CSkinPlaylist();

    int GetCount() override { return CSkinList::GetCount(); }
    void SetActive(int index) override { CSkinList::SetActive(index); }
    int GetActive() override { return CSkinList::GetActive(); }
    void EnsureVisible(int index) override { CSkinList::EnsureVisible(index); }
    std::wstring GetItemText(int index) override { return CSkinList::GetItemText(index); }
    CClipInfo* GetItemData(int index) override { return CSkinList::GetItemData(index); }
    int InsertItem(int index, const std::wstring& text) override { return CSkinList::InsertItem(index, text); }
    void SetItemText(int index, int column, const std::wstring& text) override {
        CSkinList::SetItemText(index, column, text);
    }
    void SetItemData(int index, CClipInfo* clip) override { CSkinList::SetItemData(index, clip); }
    void DeleteItem(int index) override { CSkinList::DeleteItem(index); }
    void DeleteAllItems() override { CSkinList::DeleteAllItems(); }
    bool IsSelected(int index) override { return CSkinList::IsSelected(index); }
    bool CanDelete(int index) override { return CSkinList::CanDelete(index); }
    void DeleteSelected() override { CSkinList::DeleteSelected(); }
    bool AllFailed() override { return CSkinList::AllFailed(); }
    // Sorts the rows by `key` (see playlist_sort.h), keeps the active mark on its row and scrolls
    // it into view.
    void Sort(int key) override;
    int GetSortKey() override { return order_.LastKey(); }
    void EndUpdate() override {}
    void AdjustColumns() override { CSkinList::AdjustColumns(); }

private:
    CPlaylistSortOrder order_;
};
