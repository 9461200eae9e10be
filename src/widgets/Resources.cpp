#include "widgets/Resources.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <array>

// Q_INIT_RESOURCE declares the initialiser it calls, which must then live in
// the global namespace; so the macro runs outside namespace widgets.
static void initKovantelResources()
{
    Q_INIT_RESOURCE(kovantel);
}

namespace widgets {

namespace {

// The sizes each picture is drawn in at build time.
constexpr std::array<int, 5> DrawnSizes{16, 24, 32, 48, 64};

// Where the build put a picture drawn at one size, in its own or its disabled look.
QString PictureFile(const QString& name, bool disabled, int size)
{
    return QStringLiteral(":/icons/%1%2-%3.png")
        .arg(name, disabled ? QStringLiteral("_disabled") : QString())
        .arg(size);
}

// A picture's PNG files, read only when a size of it is first painted. Qt's own engine
// for files decodes every file as it is added, and an SVG is parsed at once: either way
// the window paid at start for all the pictures of the hidden page and all their sizes.
class TPictureEngine final : public QIconEngine
{
public:
    TPictureEngine(const QString& name, bool drawnDisabled) : m_name(name), m_drawnDisabled(drawnDisabled) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * dpr, mode, state, dpr));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels: QIcon::pixmap() has multiplied it by the ratio already and
    // sets the ratio on what it returns.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal) override
    {
        const int wanted = qMin(qMax(size.width(), size.height()), DrawnSizes.back());
        const int drawn = Nearest(wanted);
        QPixmap pm = Drawn(drawn, mode == QIcon::Disabled && m_drawnDisabled);
        if (drawn != wanted && !pm.isNull())
            pm = pm.scaled(wanted, wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // A picture without a disabled drawing is greyed as Qt greys any other.
        if (mode != QIcon::Normal && !(mode == QIcon::Disabled && m_drawnDisabled) &&
            qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pm = QApplication::style()->generatedIconPixmap(mode, pm, &option);
        }
        return pm;
    }

    // Never larger than asked, nor than the largest drawing.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(qMin(size.width(), size.height()), DrawnSizes.back());
        return QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int s : DrawnSizes)
            sizes << QSize(s, s);
        return sizes;
    }

    QString key() const override { return QStringLiteral("kovantel-picture"); }
    QIconEngine* clone() const override { return new TPictureEngine(*this); }
    bool isNull() override { return false; }

private:
    // The smallest drawn size at least as large as wanted (scaled down crisply).
    static int Nearest(int wanted)
    {
        for (const int s : DrawnSizes)
            if (s >= wanted)
                return s;
        return DrawnSizes.back();
    }

    QPixmap Drawn(int size, bool disabled)
    {
        const int key = disabled ? -size : size;
        auto it = m_loaded.find(key);
        if (it == m_loaded.end()) {
            it = m_loaded.insert(key, QPixmap(PictureFile(m_name, disabled, size), "PNG"));
        }
        return *it;
    }

    QString m_name;
    bool m_drawnDisabled;
    QHash<int, QPixmap> m_loaded;
};

} // namespace

void InitResources()
{
    initKovantelResources();
}

QIcon LoadIcon(const QString& name)
{
    if (!QFile::exists(PictureFile(name, false, DrawnSizes.front())))
        return QIcon();
    return QIcon(new TPictureEngine(name, QFile::exists(PictureFile(name, true, DrawnSizes.front()))));
}

} // namespace widgets
