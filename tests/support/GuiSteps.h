#pragma once

#include "win/MessageDlg.h"

#include <QList>
#include <QModelIndex>
#include <QStringList>

#include <initializer_list>

namespace app {
class TMainFrm;
}
namespace widgets {
class TArticleGrid;
}

namespace testsupport {

// What a user does in the main window, step by step, for the GUI tests.

// Clicks the tab of page `index` in the middle, as a user does.
void clickTab(app::TMainFrm* frm, int index);

// The top-level row of the product group (the empty name is the group of articles without one).
QModelIndex groupRow(widgets::TArticleGrid* grid, const QString& name);
// The index of a row that carries its check box (invalid when the row has none).
QModelIndex checkable(const QModelIndex& row);
// Ticks the row's check box; a row without one fails the test.
void tickRow(const QModelIndex& row);

// Ticks the named product groups in the list of available articles, then clicks the arrow
// that moves what is ticked over to the selection (with no names: only the arrow).
void moveSelected(app::TMainFrm* frm, const QStringList& groups = {});

// Queues the answers of the next message boxes, in order of appearance.
void answerNext(std::initializer_list<win::MsgResult> answers);
void answerNext(const QList<win::MsgResult>& answers);

} // namespace testsupport
