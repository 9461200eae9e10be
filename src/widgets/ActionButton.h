#pragma once

#include <QRect>
#include <QString>

class QAction;
class QToolButton;
class QWidget;

namespace widgets {

// A flat tool button that shows `action` at `geometry` and takes no focus: the keyboard
// reaches the action through its shortcut, and a touch on the button leaves the focus in
// the field the user was in. Its caption is always drawn whole: where the room is short,
// the picture, then the caption's letters are drawn smaller, never the caption cut.
QToolButton* ActionButton(QWidget* parent, const char* name, QAction* action, const QRect& geometry,
                          const QString& accessibleName);

// For a button where only a narrow gap is free: its caption in two lines ("Rück-\ngängig")
// under a smaller picture.
void MakeNarrow(QToolButton* button, const QString& twoLineCaption);

} // namespace widgets
