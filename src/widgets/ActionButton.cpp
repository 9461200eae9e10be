#include "widgets/ActionButton.h"

#include <QAction>
#include <QToolButton>

namespace widgets {

QToolButton* ActionButton(QWidget* parent, const char* name, QAction* action, const QRect& geometry,
                          const QString& accessibleName)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setDefaultAction(action);
    b->setIconSize(QSize(32, 32));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(geometry);
    b->setAccessibleName(accessibleName);
    return b;
}

void MakeNarrow(QToolButton* button, const QString& twoLineCaption)
{
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setText(twoLineCaption);
    button->setIconSize(QSize(24, 24));
}

} // namespace widgets
