#include "widgets/SearchField.h"

#include <QKeyEvent>

namespace widgets {

TSearchField::TSearchField(QWidget* parent) : QLineEdit(parent)
{
    setAccessibleName(QStringLiteral("Suchen"));
    setPlaceholderText(QStringLiteral("Suchen …"));
    connect(this, &QLineEdit::textChanged, this, &TSearchField::SearchTextChanged);
}

void TSearchField::keyPressEvent(QKeyEvent* event)
{
    // An empty field lets Escape through to whoever else wants it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !text().isEmpty()) {
        clear();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool TSearchField::event(QEvent* event)
{
    // The page's shortcuts (move articles, save, take back, contract and expand) must work
    // here too: the field gives up the word moves and its own undo for them.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Z:
        case Qt::Key_S:
        case Qt::Key_Plus:
        case Qt::Key_Minus:
            if (ctrl) {
                event->ignore();
                return false;
            }
            break;
        default:
            break;
        }
    }
    return QLineEdit::event(event);
}

} // namespace widgets
