#include "widgets/SaveProgress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace widgets {

int TSaveProgress::ShowAfterMs = 500;
int TSaveProgress::UpdateEveryMs = 50;

namespace {

const QString CancellingCaption = QStringLiteral("Wird abgebrochen …");

// "noch etwa 1:05 min"; nothing until a few units show how fast the save goes.
QString TimeLeft(qint64 elapsedMs, const TSaveProgress::Counts& c)
{
    if (c.done < 20 || elapsedMs < 1000 || c.done >= c.total)
        return {};
    const qint64 leftMs = elapsedMs * (c.total - c.done) / c.done;
    const qint64 seconds = (leftMs + 999) / 1000;
    return QStringLiteral(", noch etwa %1:%2 min")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TSaveProgress::TSaveProgress(const QString& caption, QWidget* window)
    : QDialog(window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_caption(caption),
      m_label(new QLabel(caption, this)), m_bar(new QProgressBar(this)), m_counts(new QLabel(this)),
      m_cancel(new QPushButton(QStringLiteral("Abbrechen"), this))
{
    setObjectName(QStringLiteral("SaveProgress"));
    setWindowTitle(caption);
    setAccessibleName(caption);
    setWindowModality(Qt::WindowModal);
    m_label->setAlignment(Qt::AlignCenter);
    m_bar->setAccessibleName(caption);
    m_counts->setAlignment(Qt::AlignCenter);
    m_counts->setObjectName(QStringLiteral("SaveProgressCounts"));
    m_cancel->setObjectName(QStringLiteral("btnCancelSave"));
    m_cancel->setAccessibleName(m_cancel->text());
    m_cancel->setToolTip(QStringLiteral("Abbrechen (Esc)"));
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setAutoDefault(false);
    // Wide enough from the start for the caption it shows once asked to stop: the layout
    // would widen it only at the next update, and cut the caption meanwhile.
    m_cancel->setText(CancellingCaption);
    m_cancel->setMinimumWidth(m_cancel->sizeHint().width());
    m_cancel->setText(QStringLiteral("Abbrechen"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { RequestCancel(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_counts);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    setFixedWidth(420);
    m_clock.start();
}

void TSaveProgress::RequestCancel()
{
    if (m_cancelRequested)
        return;
    m_cancelRequested = true;
    m_cancel->setEnabled(false);
    m_cancel->setText(CancellingCaption);
}

bool TSaveProgress::Step(const Counts& counts)
{
    const qint64 now = m_clock.elapsed();
    if (!isVisible() && now < ShowAfterMs)
        return !m_cancelRequested;
    const bool last = counts.done >= counts.total;
    if (isVisible() && !last && m_lastUpdateMs >= 0 && now - m_lastUpdateMs < UpdateEveryMs)
        return !m_cancelRequested;
    m_lastUpdateMs = now;
    Show(counts);
    if (!isVisible())
        show();
    // Paint, and let the button and Escape answer. The window itself is blocked by this
    // display, so what the user does there is dropped, not replayed after the save.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !m_cancelRequested;
}

void TSaveProgress::Show(const Counts& c)
{
    m_bar->setRange(0, static_cast<int>(c.total));
    m_bar->setValue(static_cast<int>(c.done));
    // Counts in the user's own digits: "100.000" on a German till, not "100000".
    const QLocale locale;
    m_label->setText(
        QStringLiteral("%1\n%2 von %3").arg(m_caption, locale.toString(c.done), locale.toString(c.total)));
    // Two lines: in one, six-digit counts and the time left are wider than the display.
    m_counts->setText(
        QStringLiteral("gespeichert: %1, fehlgeschlagen: %2\nverbleibend: %3")
            .arg(locale.toString(c.written), locale.toString(c.failed), locale.toString(c.total - c.done)) +
        TimeLeft(m_clock.elapsed(), c));
}

QString TSaveProgress::Text() const
{
    return m_label->text();
}

QString TSaveProgress::CountsText() const
{
    return m_counts->text();
}

int TSaveProgress::Value() const
{
    return m_bar->value();
}

int TSaveProgress::Maximum() const
{
    return m_bar->maximum();
}

void TSaveProgress::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        RequestCancel();
        return;
    }
    event->ignore();
}

void TSaveProgress::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

} // namespace widgets
