#pragma once
// IPlaylistAdapter: the interface through which the player reads and changes the playlist rows.
// The skinned list control of the main window implements it over its list view; CMemoryPlaylist
// (memory_playlist.h) implements it over a plain vector for tests, benchmarks and headless use.
//
// Rows. A row has two columns, "Title" (0) and "Duration" (1), and an item-data value: the media
// record (CClipInfo) of the row, owned by the row. The delete operations remove rows only; whoever
// removes rows frees their records first. When the list itself is destroyed, the records of all
// remaining rows are freed. One row may be the active item (the one playing or about to play).
//
// Threads: user-interface thread only; implementations hold no lock.
//
// An implementation that raises the list's "ListItemActived" (row index, 0) on a double click or
// Enter also derives from ISubject; the playlist operator finds that subject with dynamic_cast.
#include <string>

class CClipInfo;

class IPlaylistAdapter {
public:
    virtual int GetCount() = 0;             // 0 when the list window does not exist
    virtual void SetActive(int index) = 0;  // store, repaint, scroll into view
    virtual int GetActive() = 0;            // -1 when none (or no window)
    virtual void EnsureVisible(int index) = 0;
    virtual std::wstring GetItemText(int index) = 0;                  // column 0
    virtual CClipInfo* GetItemData(int index) = 0;                    // null for an invalid index
    virtual int InsertItem(int index, const std::wstring& text) = 0;  // index of the new row
    virtual void SetItemText(int index, int column, const std::wstring& text) = 0;
    virtual void SetItemData(int index, CClipInfo* clip) = 0;
    virtual void DeleteItem(int index) = 0;
    virtual void DeleteAllItems() = 0;
    virtual bool IsSelected(int index) = 0;
    virtual bool CanDelete(int index) = 0;  // always true
    virtual void DeleteSelected() = 0;      // rows only
    virtual bool AllFailed() = 0;           // no row with a record that has not failed
    virtual void Sort(int key) = 0;         // see playlist_sort.h
    virtual int GetSortKey() = 0;           // key of the last sort; 0 before any
    virtual void EndUpdate() = 0;           // does nothing
    virtual void AdjustColumns() = 0;
    virtual ~IPlaylistAdapter() = default;
};
