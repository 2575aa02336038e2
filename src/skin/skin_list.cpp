/*
 * Wraps a list view in a skinned control and translates its events into the control's own. The
 * constructor subscribes to the view, and each handler passes the view's two arguments on under a
 * list event name. A double click and an active selection share one handler.
 */
#include "skin/skin_list.h"

#include <QPainter>

#include "events/event_names.h"

CSkinList::CSkinList() : view_(this) {
    view_.hide();
    SubscribeHandler(view_, event_names::kRightClicked, &CSkinList::OnRightClicked);
    SubscribeHandler(view_, event_names::kLeftDblClicked, &CSkinList::OnActivated);
    SubscribeHandler(view_, event_names::kActiveSelected, &CSkinList::OnActivated);
    SubscribeHandler(view_, event_names::kDeleteSelectedItems, &CSkinList::OnDeleteSelected);
}

// Detaches while view_ still exists, since members are destroyed only after this body.
CSkinList::~CSkinList() { view_.DetachAll(this); }

bool CSkinList::Create(QWidget* parent, int x, int y, int width, int height) {
    if (!CSkinCtrl::Create(parent, x, y, width, height, nullptr, 0, 0, 0, 0)) return false;
    view_.setGeometry(rect());
    view_.show();
    AdjustColumns();
    return true;
}

void CSkinList::Paint(QPainter&) {
    // The list view covers the whole control.
}

void CSkinList::AdjustColumns() {
    view_.setGeometry(rect());
    view_.AdjustColumns();
}

void CSkinList::resizeEvent(QResizeEvent*) { AdjustColumns(); }

void CSkinList::OnRightClicked(ISubject*, EventArg a1, EventArg a2) {
    Notify(event_names::kListItemRightClicked, a1, a2);
}

void CSkinList::OnActivated(ISubject*, EventArg a1, EventArg a2) { Notify(event_names::kListItemActived, a1, a2); }

void CSkinList::OnDeleteSelected(ISubject*, EventArg a1, EventArg a2) {
    // Deleting comes first, so observers that count rows on this event already see the shortened
    // list.
    view_.FreeAndDeleteSelected();
    Notify(event_names::kSelectedItemsDeleted, a1, a2);
}
