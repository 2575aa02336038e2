#pragma once
// The playlist's list view: CListCtrlFocus (a report-style list without header that raises its
// activity as named events) and CListCtrlApp (its rows' colours, the active row, the rows' media
// records and the keyboard moves of rows).
//
// Rows: two columns, "Title" (0) and "Duration" (1), and an item-data value, the row's media
// record (CClipInfo, only declared here). The list owns the records of its rows: it frees a row's
// record when another one is set on the row and frees every remaining record when it is destroyed.
// Its delete operations remove rows only; whoever removes rows frees (or keeps) their records.
// The list knows records only through its RecordHooks (is the record's load failed; free it), set
// by the owner that knows the record type; without hooks no row counts as failed and records are
// not freed.
//
// Colours (from the skin's "playlist" section): ordinary rows text/background; the active row the
// highlight pair; a row whose record failed to load has the error colour as text, also when it is
// the active row. The empty area below the rows has the background colour. The row colours are
// decided when a row is painted, so a record that fails later shows it at the next repaint.
//
// Events (through its ISubject part):
//   "RightClicked" (selection mark, top of that row in the list's coordinates)  right click
//   "LeftDblClicked" (selection mark, 0)    double click (the list then has the focus)
//   "ActiveSelected" (selection mark, 0)    Enter (the list then has the focus)
//   "DeleteSelectedItems" (0, 0)            Delete
// The selection mark is the current row, -1 when there is none.
//
// Keys with Ctrl held move the selected rows: Up one place up, Down one place down, Home up until
// the first selected row is at the top, End down until the last one is at the bottom. A moved row
// keeps its texts, record, selection and focus; the active index does not follow a move.
//
// Threads: user-interface thread only; no lock.
#include <string>
#include <vector>

#include <QTreeWidget>

#include "events/subject.h"
#include "skin/skin_geometry.h"

class CClipInfo;

struct ListRecordHooks {
    bool (*isFailed)(const CClipInfo* record) = nullptr;  // null record: never asked
    void (*free)(CClipInfo* record) = nullptr;
    std::wstring (*failReason)(const CClipInfo* record) = nullptr;  // why a failed record failed
};

class CListCtrlFocus : public QTreeWidget, public ISubject {
public:
    explicit CListCtrlFocus(QWidget* parent = nullptr);
    // Current row, -1 when there is none.
    int GetSelectionMark() const;
};

class CListCtrlApp : public CListCtrlFocus {
public:
    static constexpr int kDurationColumnWidth = 40;
    static constexpr int kScrollBarAllowance = 18;

    explicit CListCtrlApp(QWidget* parent = nullptr);
    ~CListCtrlApp() override;

    void SetRecordHooks(const ListRecordHooks& hooks) { hooks_ = hooks; }

    // Colours.
    // The colours of the list until a skin sets others (and again when a skin is replaced).
    static constexpr SkinColor kDefaultTextColor = SkinRgb(0, 0, 0);
    static constexpr SkinColor kDefaultBackgroundColor = SkinRgb(225, 225, 255);
    static constexpr SkinColor kDefaultErrorColor = SkinRgb(255, 60, 60);
    static constexpr SkinColor kDefaultHighlightColor = SkinRgb(75, 160, 20);
    static constexpr SkinColor kDefaultHighlightBackgroundColor = SkinRgb(172, 255, 172);
    // Back to the colours above.
    void ResetColors();
    void SetTextColor(SkinColor c);
    void SetBackgroundColor(SkinColor c);
    void SetErrorColor(SkinColor c);
    void SetHighlightColor(SkinColor c);
    void SetHighlightBackgroundColor(SkinColor c);
    SkinColor GetTextColor() const { return text_; }
    SkinColor GetBackgroundColor() const { return background_; }
    SkinColor GetErrorColor() const { return error_; }
    SkinColor GetHighlightColor() const { return highlight_; }
    SkinColor GetHighlightBackgroundColor() const { return highlightBackground_; }
    // The text and background colours row `row` is painted with now.
    SkinColor RowTextColor(int row) const;
    SkinColor RowBackgroundColor(int row) const;

    // Rows.
    int GetCount() const { return topLevelItemCount(); }
    void SetActiveRow(int row);
    int GetActiveRow() const { return active_; }
    void EnsureRowVisible(int row);
    std::wstring GetCellText(int row, int column) const;
    void SetCellText(int row, int column, const std::wstring& text);
    CClipInfo* GetRecord(int row) const;
    void SetRecord(int row, CClipInfo* record);
    // Inserts a row with its title (an index past the end appends); returns its index.
    int InsertRow(int row, const std::wstring& text);
    void DeleteRow(int row);
    void DeleteAllRows();
    bool IsRowSelected(int row) const;
    void SetRowSelected(int row, bool selected);
    // Every row's record flagged as failed (true for an empty list).
    bool AllRowsFailed() const;
    bool IsRowFailed(int row) const;
    // The row's tooltip: the whole title when the title cell cuts it off, and why the row failed
    // when it did (one line each); empty when there is nothing to add to what the row shows.
    std::wstring RowTooltip(int row) const;
    // True when the title cell is too narrow for the row's title.
    bool IsTitleCutOff(int row) const;
    // Frees the records of the selected rows and deletes those rows.
    void FreeAndDeleteSelected();
    // Deletes every selected row (first selected first); records are not freed.
    void DeleteSelectedRows();
    // Puts the rows in a new order: order[i] is the old index of the row that goes to i (a
    // permutation of 0..n-1; anything else is ignored). The active mark follows its row.
    void ApplyRowOrder(const std::vector<int>& order);
    // Moves one row (texts, record, selection, focus); `to` is limited to the rows.
    void MoveRow(int from, int to);
    // Ctrl+Up/Down/Home/End.
    void MoveSelectedUp();
    void MoveSelectedDown();
    void MoveSelectedToTop();
    void MoveSelectedToBottom();

    // Column fitting: column 1 is 40 wide, column 0 the rest, 18 less when the rows do not all fit
    // on one page.
    void AdjustColumns();
    // Rows that fit in the visible area.
    int RowsPerPage() const;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    bool Valid(int row) const { return row >= 0 && row < GetCount(); }
    void ApplyPalette();
    std::vector<int> SelectedRows() const;
    void MoveSelectedBy(int delta);

    ListRecordHooks hooks_;
    SkinColor text_;
    SkinColor background_;
    SkinColor error_;
    SkinColor highlight_;
    SkinColor highlightBackground_;
    int active_ = -1;
};
