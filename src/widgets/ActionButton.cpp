#include "widgets/ActionButton.h"

#include <QAction>
#include <QFontInfo>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

#include <algorithm>

namespace widgets {

namespace {

// The smallest picture and caption a button falls back to before its caption is cut.
constexpr int LeastIconSize = 16;
constexpr int LeastPixelSize = 11;

// A flat button whose caption is always shown whole in the room the page gives it: where
// the caption does not fit beside or under the picture, the picture is drawn smaller, and
// then the caption, before the style would cut it to "Rüc…gig". The button keeps its place
// and size; only what is drawn inside it gives way.
class TFittingButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

    // A caption of its own in place of the action's: the button takes the action's text
    // again whenever the action changes (enabled, disabled), which would undo a setText().
    QString caption;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        if (!caption.isEmpty())
            option.text = caption;
        Fit(option);
        painter.setFont(option.font);
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }

private:
    // The room the style leaves the caption: the button less its frame, less the picture
    // and the four pixels the style puts beside or under it.
    QSize TextRoom(const QStyleOptionToolButton& option) const
    {
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
        QSize room = option.rect.size() - QSize(2 * frame, 2 * frame);
        if (option.icon.isNull() || option.toolButtonStyle == Qt::ToolButtonTextOnly)
            return room;
        if (option.toolButtonStyle == Qt::ToolButtonTextBesideIcon)
            room.rwidth() -= option.iconSize.width() + 4;
        else if (option.toolButtonStyle == Qt::ToolButtonTextUnderIcon)
            room.rheight() -= option.iconSize.height() + 4 + 1;
        return room;
    }

    static QSize TextSize(const QStyleOptionToolButton& option)
    {
        const QStringList lines = option.text.split(QLatin1Char('\n'));
        int width = 0;
        for (const QString& line : lines)
            width = std::max(width, option.fontMetrics.horizontalAdvance(line));
        return {width, int(lines.size()) * option.fontMetrics.height()};
    }

    static bool Fits(const QSize& text, const QSize& room)
    {
        return text.width() <= room.width() && text.height() <= room.height();
    }

    void Fit(QStyleOptionToolButton& option) const
    {
        if (option.text.isEmpty() || option.toolButtonStyle == Qt::ToolButtonIconOnly)
            return;
        while (!Fits(TextSize(option), TextRoom(option)) && option.iconSize.width() > LeastIconSize)
            option.iconSize -= QSize(2, 2);
        if (!Fits(TextSize(option), TextRoom(option)) && option.font.pixelSize() <= 0)
            option.font.setPixelSize(QFontInfo(option.font).pixelSize());
        while (!Fits(TextSize(option), TextRoom(option)) && option.font.pixelSize() > LeastPixelSize) {
            option.font.setPixelSize(option.font.pixelSize() - 1);
            option.fontMetrics = QFontMetrics(option.font);
        }
    }
};

} // namespace

QToolButton* ActionButton(QWidget* parent, const char* name, QAction* action, const QRect& geometry,
                          const QString& accessibleName)
{
    auto* b = new TFittingButton(parent);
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
    if (auto* fitting = dynamic_cast<TFittingButton*>(button))
        fitting->caption = twoLineCaption;
    button->setText(twoLineCaption);
    button->setIconSize(QSize(24, 24));
}

} // namespace widgets
