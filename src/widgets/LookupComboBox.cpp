#include "widgets/LookupComboBox.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace widgets {

// White on a dark blue reads at a contrast of about 8:1; the frame stands out against both
// the cream face and the window behind it.
const QColor TDBLookupComboBox::HighlightColor(0, 84, 147);
const QColor TDBLookupComboBox::HighlightTextColor(255, 255, 255);
const QColor TDBLookupComboBox::FocusFrameColor(0, 84, 147);

namespace {

bool MovesInList(const QKeyEvent* event)
{
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
        return false; // Alt+Up closes the list
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    // Cream, as the host's own lookup boxes are. The list's current row needs colours of its
    // own: the cream background would otherwise also stand behind the white text of the
    // current and the hovered row.
    const QString highlight = HighlightColor.name();
    const QString highlightText = HighlightTextColor.name();
    setStyleSheet(QStringLiteral("QComboBox { background: rgb(255, 251, 240); color: black; }"
                                 "QComboBox QAbstractItemView { background: rgb(255, 251, 240); color: black;"
                                 " selection-background-color: %1; selection-color: %2; }"
                                 "QComboBox QAbstractItemView::item:selected,"
                                 " QComboBox QAbstractItemView::item:hover { background: %1; color: %2; }")
                      .arg(highlight, highlightText));
    connect(this, &QComboBox::activated, this, [this](int row) {
        if (!m_updating)
            Pick(row);
    });
    view()->installEventFilter(this);
}

void TDBLookupComboBox::SetListSource(QAbstractItemModel* list, int keyRole)
{
    m_keyRole = keyRole;
    setModel(list);
    // A list read anew (the page entered again) must still show the chosen key.
    connect(list, &QAbstractItemModel::modelReset, this, &TDBLookupComboBox::ShowKey);
    connect(list, &QAbstractItemModel::rowsInserted, this, &TDBLookupComboBox::ShowKey);
    ShowKey();
}

void TDBLookupComboBox::SetKeyValue(std::optional<int> key)
{
    m_key = key;
    ShowKey();
}

void TDBLookupComboBox::ShowKey()
{
    m_updating = true;
    setCurrentIndex(m_key ? findData(*m_key, m_keyRole) : -1);
    m_updating = false;
}

void TDBLookupComboBox::Pick(int row)
{
    if (row < 0)
        return;
    const QVariant key = itemData(row, m_keyRole);
    if (!key.isValid())
        return;
    if (row != currentIndex()) {
        m_updating = true;
        setCurrentIndex(row);
        m_updating = false;
    }
    // Return on a row already picked by the arrow keys confirms, it picks nothing new.
    if (m_key == key.toInt())
        return;
    m_key = key.toInt();
    emit KeyPicked(*m_key);
}

bool TDBLookupComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // The list's own handling moves its current row; the key goes through it once more
    // from here so that the pick can follow right after the move. Moves by the mouse
    // (hovering) are left alone: they only point, they do not pick.
    if (watched == view() && event->type() == QEvent::KeyPress && !m_listKey &&
        MovesInList(static_cast<QKeyEvent*>(event))) {
        m_listKey = true;
        QCoreApplication::sendEvent(view(), event);
        m_listKey = false;
        const QModelIndex current = view()->currentIndex();
        if (current.isValid())
            Pick(current.row());
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void TDBLookupComboBox::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // As QComboBox paints itself, but a text wider than the box's field ("(unverändert)" in
    // a box made for "19,00 %") is drawn in smaller letters, never cut.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    QFont font = painter.font();
    // The style draws the label one pixel in from either side of the field.
    const qreal room = field.width() - 2;
    for (qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
         size > 6 && QFontMetricsF(font).horizontalAdvance(option.currentText) > room;) {
        size -= 0.5;
        if (font.pointSizeF() > 0)
            font.setPointSizeF(size);
        else
            font.setPixelSize(static_cast<int>(size));
    }
    painter.setFont(font);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    if (!hasFocus())
        return;
    // The style's own focus cue on a styled box is a dotted line that is hard to see on
    // the touch screens.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(FocusFrameColor, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void TDBLookupComboBox::showPopup()
{
    QComboBox::showPopup();
    // The list opens aligned to the box's right edge when it is wider than the box.
    if (QWidget* popup = view()->window(); popup && popup->width() > width()) {
        const QPoint right = mapToGlobal(QPoint(width(), 0));
        popup->move(right.x() - popup->width(), popup->y());
    }
}

} // namespace widgets
