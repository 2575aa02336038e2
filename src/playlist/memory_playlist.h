#pragma once
// CMemoryPlaylist: IPlaylistAdapter over a plain vector of rows, without any window. Used by the
// tests and benchmarks, and usable by any headless front end. It behaves like the skinned list
// control: it owns the records of its rows and frees the remaining ones when destroyed; its delete
// operations remove rows only. It raises "ListItemActived" (row, 0) when a row is activated
// (ActivateRow stands in for the double click or Enter on a row).
//
// Ownership: owns every record set with SetItemData; the caller owns the playlist.
// Threads: user-interface thread only; no lock.
#include <memory>
#include <string>
#include <vector>

#include "events/subject.h"
#include "playlist/playlist_adapter.h"
#include "playlist/playlist_sort.h"

class CMemoryPlaylist : public IPlaylistAdapter, public ISubject {
public:
    CMemoryPlaylist() = default;
    ~CMemoryPlaylist() override;
    CMemoryPlaylist(const CMemoryPlaylist&) = delete;
    CMemoryPlaylist& operator=(const CMemoryPlaylist&) = delete;

    int GetCount() override { return static_cast<int>(rows_.size()); }
    void SetActive(int index) override;
    int GetActive() override { return active_; }
    void EnsureVisible(int index) override;
    std::wstring GetItemText(int index) override;
    CClipInfo* GetItemData(int index) override;
    int InsertItem(int index, const std::wstring& text) override;
    void SetItemText(int index, int column, const std::wstring& text) override;
    void SetItemData(int index, CClipInfo* clip) override;
    void DeleteItem(int index) override;
    void DeleteAllItems() override;
    bool IsSelected(int index) override;
    bool CanDelete(int) override { return true; }
    void DeleteSelected() override;
    bool AllFailed() override;
    void Sort(int key) override;
    int GetSortKey() override { return order_.LastKey(); }
    void EndUpdate() override {}
    void AdjustColumns() override;

    // Selection as the list view would keep it.
    void SetSelected(int index, bool selected);
    // Raises "ListItemActived" (index, 0), as a double click or Enter on the row.
    void ActivateRow(int index);

    // The row's cell text of column 0 or 1 (empty for an invalid cell).
    std::wstring GetCellText(int index, int column) const;
    // Geometry the column fitting works with (pixels; rows per page): defaults 300 and 20.
    void SetViewGeometry(int clientWidth, int rowsPerPage);
    int GetColumnWidth(int column) const { return column == 0 ? column0Width_ : column1Width_; }
    // Last row scrolled into view (-1 before any).
    int GetVisibleRow() const { return visibleRow_; }

private:
    struct Row {
        std::wstring cells[2];
        std::unique_ptr<CClipInfo> clip;
        bool selected = false;
    };
    bool Valid(int index) const { return index >= 0 && index < static_cast<int>(rows_.size()); }

    std::vector<Row> rows_;
    int active_ = -1;
    int visibleRow_ = -1;
    int clientWidth_ = 300;
    int rowsPerPage_ = 20;
    int column0Width_ = 0;
    int column1Width_ = 0;
    CPlaylistSortOrder order_;
};
