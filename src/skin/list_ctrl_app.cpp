/*
 * Shows the playlist as a two-column tree widget used as a flat list, paints each row from its
 * record's state and turns keys and clicks into events for the owner. A row's record pointer
 * travels inside its item, so moving or reordering items carries it along, while the active row is
 * a bare index compared at paint time. Row moves from the keyboard go through MoveSelectedBy to
 * MoveRow; the reordering and deleting code works on row indices, so the direction in which it
 * walks the rows matters. Records are judged, explained and freed through the hooks, each tested
 * before it is called.
 */
#include "skin/list_ctrl_app.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include "app/translation.h"
#include "events/event_names.h"

namespace {

// The record sits in the item data of column 0 under a role of its own, apart from the roles Qt
// uses for text and decoration.
constexpr int kRecordRole = Qt::UserRole + 1;

QColor ToQColor(SkinColor c) { return QColor(SkinRed(c), SkinGreen(c), SkinBlue(c)); }

// The pointer is kept as an integer, so QVariant needs no knowledge of the record type, which is
// only declared here. An item without the value gives 0, thus null.
CClipInfo* RecordOf(const QTreeWidgetItem* item) {
    if (!item) return nullptr;
    return reinterpret_cast<CClipInfo*>(item->data(0, kRecordRole).value<quintptr>());
}

void SetRecordOf(QTreeWidgetItem* item, CClipInfo* record) {
    item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
}

}  // namespace

CListCtrlFocus::CListCtrlFocus(QWidget* parent) : QTreeWidget(parent) {}

// The current row is not the same as the selected ones: it can be unselected, and several rows can
// be selected around it. All rows are top-level items, so the model's row is the list index.
int CListCtrlFocus::GetSelectionMark() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

CListCtrlApp::CListCtrlApp(QWidget* parent)
    : CListCtrlFocus(parent),
      text_(kDefaultTextColor),
      background_(kDefaultBackgroundColor),
      error_(kDefaultErrorColor),
      highlight_(kDefaultHighlightColor),
      highlightBackground_(kDefaultHighlightBackgroundColor) {
    setColumnCount(2);
    setHeaderLabels({QCoreApplication::translate("CListCtrlApp", "Title"),
                     QCoreApplication::translate("CListCtrlApp", "Duration")});
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    // Lets the view measure a single row for all of them; RowsPerPage counts on the same thing
    // when it divides by the height of row 0.
    setUniformRowHeights(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without these two settings the header would stretch the duration column or let sections
    // change size, and the widths set by AdjustColumns would not hold.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    ApplyPalette();
}

// Has to happen in this destructor: the items that carry the pointers are deleted by the base
// class afterwards, and that deletion knows nothing of records.
CListCtrlApp::~CListCtrlApp() {
    // The rows' records go with the list.
    if (hooks_.free)
        for (int row = 0; row < GetCount(); ++row)
            if (CClipInfo* record = GetRecord(row)) hooks_.free(record);
}

// Only the ordinary text and background colours go into the palette, which also colours the area
// below the rows. The other three colours are read by drawRow.
void CListCtrlApp::ApplyPalette() {
    QPalette p = palette();
    p.setColor(QPalette::Base, ToQColor(background_));
    p.setColor(QPalette::Window, ToQColor(background_));
    p.setColor(QPalette::Text, ToQColor(text_));
    setPalette(p);
    viewport()->setAutoFillBackground(true);
    viewport()->update();
}

void CListCtrlApp::ResetColors() {
    error_ = kDefaultErrorColor;
    highlight_ = kDefaultHighlightColor;
    highlightBackground_ = kDefaultHighlightBackgroundColor;
    text_ = kDefaultTextColor;
    // Comes last because it applies the palette, which then picks up the text colour assigned just
    // above as well.
    SetBackgroundColor(kDefaultBackgroundColor);
}

void CListCtrlApp::SetTextColor(SkinColor c) {
    text_ = c;
    ApplyPalette();
}
void CListCtrlApp::SetBackgroundColor(SkinColor c) {
    background_ = c;
    ApplyPalette();
}
// This colour and the highlight pair are not part of the palette, so a repaint is enough to show
// them.
void CListCtrlApp::SetErrorColor(SkinColor c) {
    error_ = c;
    viewport()->update();
}
void CListCtrlApp::SetHighlightColor(SkinColor c) {
    highlight_ = c;
    viewport()->update();
}
void CListCtrlApp::SetHighlightBackgroundColor(SkinColor c) {
    highlightBackground_ = c;
    viewport()->update();
}

// An index outside the list gives a null record and so counts as not failed; the hook is not
// called with null.
bool CListCtrlApp::IsRowFailed(int row) const {
    const CClipInfo* record = GetRecord(row);
    return record && hooks_.isFailed && hooks_.isFailed(record);
}

bool CListCtrlApp::IsTitleCutOff(int row) const {
    if (!Valid(row)) return false;
    const QTreeWidgetItem* item = topLevelItem(row);
    const QString title = item->text(0);
    if (title.isEmpty()) return false;
    // The item view draws the text inside the cell less a margin on each side.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // A row without a visible rectangle is measured by the column's width instead. The margin
    // counts on both sides: with a margin of 3, a title 190 wide needs 196 and is cut off in a
    // cell of 195.
    const int room = visualItemRect(item).isValid() ? visualRect(indexFromItem(item, 0)).width() : columnWidth(0);
    return QFontMetrics(font()).horizontalAdvance(title) + 2 * margin > room;
}

std::wstring CListCtrlApp::RowTooltip(int row) const {
    if (!Valid(row)) return {};
    std::wstring text;
    if (IsTitleCutOff(row)) text = GetCellText(row, 0);
    if (IsRowFailed(row) && hooks_.failReason) {
        const std::wstring why = hooks_.failReason(GetRecord(row));
        // The line break goes in only when the title is already there, so a failed row whose title
        // fits shows the reason alone.
        if (!why.empty()) text += (text.empty() ? L"" : L"\n") + why;
    }
    return text;
}

bool CListCtrlApp::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const std::wstring text = index.isValid() ? RowTooltip(index.row()) : std::wstring();
        // An empty text hides the tooltip left over from another row. The event is reported as
        // handled either way, so the base class shows no tooltip of its own.
        if (text.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), QString::fromStdWString(text), viewport(), visualRect(index));
        return true;
    }
    return CListCtrlFocus::viewportEvent(event);
}

SkinColor CListCtrlApp::RowTextColor(int row) const {
    if (IsRowFailed(row)) return error_;
    return row == active_ ? highlight_ : text_;
}

SkinColor CListCtrlApp::RowBackgroundColor(int row) const {
    return row == active_ ? highlightBackground_ : background_;
}

void CListCtrlApp::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    QStyleOptionViewItem rowOption(option);
    const QColor text = ToQColor(RowTextColor(row));
    const QColor back = ToQColor(RowBackgroundColor(row));
    // The whole row is filled before the base class draws the cells, so the active row's
    // background covers the full width.
    painter->fillRect(option.rect, back);
    rowOption.palette.setColor(QPalette::Text, text);
    rowOption.palette.setColor(QPalette::Base, back);
    rowOption.palette.setColor(QPalette::AlternateBase, back);
    // A selected row keeps its own text colour on the selection, so an active or failed row stays
    // recognisable while selected.
    rowOption.palette.setColor(QPalette::HighlightedText, text);
    // An alpha of 110 out of 255 covers the row at about 43 percent, so the active row's
    // background still shows through the selection.
    QColor selection = option.palette.color(QPalette::Highlight);
    selection.setAlpha(110);
    rowOption.palette.setColor(QPalette::Highlight, selection);
    QTreeWidget::drawRow(painter, rowOption, index);
    // Grid line under the row.
    QColor grid = ToQColor(text_);
    grid.setAlpha(40);
    painter->setPen(grid);
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
}

// The index is stored unchecked: -1 or one past the end matches no row, so none is highlighted and
// nothing scrolls. The whole viewport is repainted because the row that was active before changes
// too.
void CListCtrlApp::SetActiveRow(int row) {
    active_ = row;
    viewport()->update();
    EnsureRowVisible(row);
}

void CListCtrlApp::EnsureRowVisible(int row) {
    if (Valid(row)) scrollToItem(topLevelItem(row));
}

std::wstring CListCtrlApp::GetCellText(int row, int column) const {
    if (!Valid(row) || column < 0 || column > 1) return std::wstring();
    return topLevelItem(row)->text(column).toStdWString();
}

void CListCtrlApp::SetCellText(int row, int column, const std::wstring& text) {
    if (!Valid(row) || column < 0 || column > 1) return;
    topLevelItem(row)->setText(column, QString::fromStdWString(text));
}

CClipInfo* CListCtrlApp::GetRecord(int row) const { return Valid(row) ? RecordOf(topLevelItem(row)) : nullptr; }

void CListCtrlApp::SetRecord(int row, CClipInfo* record) {
    if (!Valid(row)) return;
    QTreeWidgetItem* item = topLevelItem(row);
    CClipInfo* previous = RecordOf(item);
    // Setting the same record again must stop here, or the next step would free the very record
    // the row is to keep.
    if (previous == record) return;
    // A row owns one record: the one it held before goes when a new one is set.
    if (previous && hooks_.free) hooks_.free(previous);
    SetRecordOf(item, record);
    viewport()->update();
}

int CListCtrlApp::InsertRow(int row, const std::wstring& text) {
    // A negative index appends too. With 3 rows, both -1 and 7 insert at 3, and 3 is returned, so
    // callers should use the result rather than the index they passed.
    if (row < 0 || row > GetCount()) row = GetCount();
    auto* item = new QTreeWidgetItem();
    item->setText(0, QString::fromStdWString(text));
    SetRecordOf(item, nullptr);
    insertTopLevelItem(row, item);
    return row;
}

void CListCtrlApp::DeleteRow(int row) {
    if (!Valid(row)) return;
    // Taking the item out hands its ownership to this code, hence the delete. The item holds the
    // record only as a number, so the record survives.
    delete takeTopLevelItem(row);
}

// The record pointers disappear with the items, so a caller that must free or keep the records has
// to collect them first.
void CListCtrlApp::DeleteAllRows() { clear(); }

bool CListCtrlApp::IsRowSelected(int row) const { return Valid(row) && topLevelItem(row)->isSelected(); }

void CListCtrlApp::SetRowSelected(int row, bool selected) {
    if (Valid(row)) topLevelItem(row)->setSelected(selected);
}

// A row without a record counts as not failed, so one such row makes the answer false.
bool CListCtrlApp::AllRowsFailed() const {
    for (int row = 0; row < GetCount(); ++row)
        if (!IsRowFailed(row)) return false;
    return true;
}

// Indices come in ascending order; deleting from the back and the moves, which use the first and
// last entry, depend on it.
std::vector<int> CListCtrlApp::SelectedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < GetCount(); ++row)
        if (topLevelItem(row)->isSelected()) rows.push_back(row);
    return rows;
}

void CListCtrlApp::DeleteSelectedRows() {
    // Highest first, so the indices of the rows still to go do not shift.
    const std::vector<int> rows = SelectedRows();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) delete takeTopLevelItem(*it);
}

void CListCtrlApp::FreeAndDeleteSelected() {
    for (int row : SelectedRows()) {
        CClipInfo* record = GetRecord(row);
        // The pointer is cleared before the record is freed, so the row never refers to a freed
        // record while it waits to be deleted.
        SetRecordOf(topLevelItem(row), nullptr);
        if (record && hooks_.free) hooks_.free(record);
    }
    DeleteSelectedRows();
}

void CListCtrlApp::ApplyRowOrder(const std::vector<int>& order) {
    const int n = GetCount();
    // The right length, every index in range and none repeated together prove a permutation. All
    // checks come before the first item is taken out, so a refused order leaves the list
    // untouched.
    if (static_cast<int>(order.size()) != n) return;
    std::vector<bool> seen(static_cast<std::size_t>(n), false);
    for (int old : order) {
        if (old < 0 || old >= n || seen[static_cast<std::size_t>(old)]) return;
        seen[static_cast<std::size_t>(old)] = true;
    }
    QTreeWidgetItem* current = currentItem();
    std::vector<QTreeWidgetItem*> items(static_cast<std::size_t>(n));
    std::vector<bool> selected(static_cast<std::size_t>(n));
    // Taken from the back so the remaining indices stay valid. Selection belongs to the view and
    // is lost when an item leaves it, so it is noted first, by old index.
    for (int row = n - 1; row >= 0; --row) {
        selected[static_cast<std::size_t>(row)] = topLevelItem(row)->isSelected();
        items[static_cast<std::size_t>(row)] = takeTopLevelItem(row);
    }
    int newActive = -1;
    for (int row = 0; row < n; ++row) {
        const int old = order[static_cast<std::size_t>(row)];
        addTopLevelItem(items[static_cast<std::size_t>(old)]);
        // With order {2, 0, 1} and active row 0, old row 0 lands at position 1, so the active
        // index becomes 1.
        if (old == active_) newActive = row;
    }
    for (int row = 0; row < n; ++row)
        topLevelItem(row)->setSelected(selected[static_cast<std::size_t>(order[static_cast<std::size_t>(row)])]);
    // The item itself was never deleted, so the pointer still holds. NoUpdate keeps the selection
    // restored just above from being replaced.
    if (current) setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    if (active_ >= 0 && active_ < n) active_ = newActive;
    viewport()->update();
}

void CListCtrlApp::MoveRow(int from, int to) {
    const int n = GetCount();
    // This check also keeps the clamp valid: in an empty list the upper bound would be -1, below
    // the lower one.
    if (!Valid(from)) return;
    to = std::clamp(to, 0, n - 1);
    if (to == from) return;
    QTreeWidgetItem* item = topLevelItem(from);
    const bool wasSelected = item->isSelected();
    const bool wasCurrent = currentItem() == item;
    takeTopLevelItem(from);
    // The target is the final index, counted after the removal: in rows A B C D E, moving 1 to 3
    // gives A C D B E.
    insertTopLevelItem(to, item);
    item->setSelected(wasSelected);
    if (wasCurrent) setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
}

// Moves the selected rows by the same distance, keeping the gaps between them. The rows nearest
// the edge they head for go first: moving rows 2 and 3 up takes 2 to 1, then 3 to 2. In the other
// order the first move would push the selected neighbour back down, and its noted index would be
// wrong.
void CListCtrlApp::MoveSelectedBy(int delta) {
    if (delta == 0) return;
    const std::vector<int> rows = SelectedRows();
    const int n = GetCount();
    if (delta < 0) {
        for (int row : rows) {
            // Only the first entry can be row 0, so a selection touching the top does not move at
            // all: with rows 0 and 3 selected, row 3 stays too instead of closing the gap.
            if (row == 0) break;
            MoveRow(row, row + delta);
        }
    } else {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (*it == n - 1) break;
            MoveRow(*it, *it + delta);
        }
    }
}

void CListCtrlApp::MoveSelectedUp() { MoveSelectedBy(-1); }

void CListCtrlApp::MoveSelectedDown() { MoveSelectedBy(1); }

void CListCtrlApp::MoveSelectedToTop() {
    const std::vector<int> rows = SelectedRows();
    if (!rows.empty()) MoveSelectedBy(-rows.front());
}

void CListCtrlApp::MoveSelectedToBottom() {
    const std::vector<int> rows = SelectedRows();
    // The last selected row sets the distance: of 10 rows with 2 and 5 selected, it is 4, and they
    // end at 6 and 9.
    if (!rows.empty()) MoveSelectedBy(GetCount() - 1 - rows.back());
}

int CListCtrlApp::RowsPerPage() const {
    int rowHeight = GetCount() > 0 ? sizeHintForRow(0) : 0;
    // Stands in for an empty list or a row without a usable size hint, and keeps the division
    // below from dividing by zero. A partly visible row is not counted.
    if (rowHeight <= 0) rowHeight = fontMetrics().height() + 2;
    return std::max(viewport()->height() / rowHeight, 0);
}

// Works from the widget's full width, so room for the vertical scroll bar is taken off by hand: at
// 300 wide the title gets 260, or 242 when the rows overflow. Here only a resize calls this;
// inserting or deleting rows does not, so whoever changes the row count has to call it.
void CListCtrlApp::AdjustColumns() {
    int title = width() - kDurationColumnWidth;
    if (GetCount() > RowsPerPage()) title -= kScrollBarAllowance;
    setColumnWidth(0, std::max(title, 0));
    setColumnWidth(1, kDurationColumnWidth);
}

void CListCtrlApp::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    AdjustColumns();
}

void CListCtrlApp::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
            // Without Ctrl these keys go on to the base class, which moves the current row. With
            // Ctrl they end here, so the current row stays with its item.
            if (!ctrl) break;
            if (event->key() == Qt::Key_Up) MoveSelectedUp();
            if (event->key() == Qt::Key_Down) MoveSelectedDown();
            if (event->key() == Qt::Key_Home) MoveSelectedToTop();
            if (event->key() == Qt::Key_End) MoveSelectedToBottom();
            viewport()->update();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            setFocus();
            Notify(event_names::kActiveSelected, GetSelectionMark(), 0);
            return;
        // Only announces the wish; no row is removed here, since the owner decides what happens to
        // the records.
        case Qt::Key_Delete: Notify(event_names::kDeleteSelectedItems, 0, 0); return;
        case Qt::Key_Space:
            // Space is the player's play/pause key (the window's key table) while the list has the
            // focus too; only a row being edited keeps it as text.
            if (event->modifiers() == Qt::NoModifier && state() != QAbstractItemView::EditingState) {
                // An ignored key event passes on to the parent widget; the base class would use
                // Space for the selection instead.
                event->ignore();
                return;
            }
            break;
        default: break;
    }
    QTreeWidget::keyPressEvent(event);
}

void CListCtrlApp::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    setFocus();
    Notify(event_names::kLeftDblClicked, GetSelectionMark(), 0);
}

void CListCtrlApp::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::RightButton) return;
    const int mark = GetSelectionMark();
    int top = 0;
    // The item's rectangle is in viewport coordinates and is mapped to the list's own. Without a
    // current row the event carries -1 and a top of 0.
    if (Valid(mark)) top = viewport()->mapTo(this, visualItemRect(topLevelItem(mark)).topLeft()).y();
    Notify(event_names::kRightClicked, mark, top);
}
