#pragma once
// CSkinList: the playlist control of the main window (kind "List"): a CListCtrlApp list view
// filling the control, and the playlist operations over its rows.
//
// The operations are those of the playlist interface IPlaylistAdapter, with the same names and
// meanings (see list_ctrl_app.h for rows, records and colours). This library knows nothing of the
// playlist or of playback, so the interface itself is implemented by CSkinPlaylist
// (skin/playlist/skin_playlist.h), which derives from this class, supplies the record hooks (a
// record's load-failed flag; deleting a record) and the sort; the main window's playlist member is
// a CSkinPlaylist.
//
// Events raised (each with the list view's two arguments):
//   "ListItemRightClicked"  the list view reported "RightClicked"
//   "ListItemActived"       the list view reported "LeftDblClicked" or "ActiveSelected"
//   "SelectedItemsDeleted"  the list view reported "DeleteSelectedItems"; the records of the
//                           selected rows have been freed and the rows deleted before it is raised
//
// Usage: Create(this, -150, 45, -5, -40); SetRecordHooks(...); InsertItem(0, L"Title"); ...
// Ownership: owns the list view (a member) and, through it, the rows' records.
// Threads: user-interface thread only.
#include <string>
#include <vector>

#include "skin/list_ctrl_app.h"
#include "skin/skin_ctrl.h"

class CSkinList : public CSkinCtrl {
public:
    CSkinList();
    ~CSkinList() override;

    // The base Create without image; the list view fills the control.
    bool Create(QWidget* parent, int x, int y, int width, int height);

    std::wstring GetTypeName() const override { return L"List"; }
    void Paint(QPainter& painter) override;

    CListCtrlApp& View() { return view_; }
    const CListCtrlApp& View() const { return view_; }
    void SetRecordHooks(const ListRecordHooks& hooks) { view_.SetRecordHooks(hooks); }

    // The playlist operations (IPlaylistAdapter's, in its order).
    int GetCount() { return view_.GetCount(); }
    // Stores the active row, repaints, scrolls it into view.
    void SetActive(int index) { view_.SetActiveRow(index); }
    int GetActive() { return view_.GetActiveRow(); }
    void EnsureVisible(int index) { view_.EnsureRowVisible(index); }
    std::wstring GetItemText(int index) { return view_.GetCellText(index, 0); }
    CClipInfo* GetItemData(int index) { return view_.GetRecord(index); }
    int InsertItem(int index, const std::wstring& text) { return view_.InsertRow(index, text); }
    void SetItemText(int index, int column, const std::wstring& text) { view_.SetCellText(index, column, text); }
    void SetItemData(int index, CClipInfo* record) { view_.SetRecord(index, record); }
    void DeleteItem(int index) { view_.DeleteRow(index); }
    void DeleteAllItems() { view_.DeleteAllRows(); }
    bool IsSelected(int index) { return view_.IsRowSelected(index); }
    bool CanDelete(int) { return true; }
    void DeleteSelected() { view_.DeleteSelectedRows(); }
    bool AllFailed() { return view_.AllRowsFailed(); }
    void EndUpdate() {}
    void AdjustColumns();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnRightClicked(ISubject*, EventArg a1, EventArg a2);
    void OnActivated(ISubject*, EventArg a1, EventArg a2);
    void OnDeleteSelected(ISubject*, EventArg a1, EventArg a2);

    CListCtrlApp view_;
};
