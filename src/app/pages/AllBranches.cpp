#include "app/pages/AllBranches.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace app {

namespace {
// Shared between the dialog and a branch's thread, which may outlive the dialog when the
// server never answers.
struct TBranchRead
{
    std::atomic<bool> done{false};
    std::mutex lock;
    data::TBranchOverview result;
};

QString RateText(const vat::TVatRateSlot& slot)
{
    return slot.Exists ? QLocale().toString(slot.Rate, 'f', 2) + QStringLiteral(" %") : QStringLiteral("–");
}
} // namespace

QStringList TAllBranchesDialog::Columns()
{
    return {QStringLiteral("Filiale"), QStringLiteral("Erreichbar"), QStringLiteral("Version"),
            QStringLiteral("Satz 0"),  QStringLiteral("Satz 1"),     QStringLiteral("Satz 2"),
            QStringLiteral("Satz 3"),  QStringLiteral("Satz 4"),     QStringLiteral("Vorgemerkt"),
            QStringLiteral("Letzte Änderung"), QStringLiteral("Weitere Verbindungen")};
}

TAllBranchesDialog::TAllBranchesDialog(const data::TProcessInfo& process, const QStringList& names, QWidget* parent)
    : QDialog(parent), m_process(process), m_names(names)
{
    setObjectName(QStringLiteral("frmAllBranches"));
    setWindowTitle(QStringLiteral("Alle Filialen"));
    setAccessibleName(QStringLiteral("Alle Filialen"));
    resize(980, 360);
    auto* layout = new QVBoxLayout(this);
    grdBranches = new QTableWidget(static_cast<int>(names.size()), static_cast<int>(Columns().size()), this);
    grdBranches->setObjectName(QStringLiteral("grdBranches"));
    grdBranches->setAccessibleName(QStringLiteral("Filialen"));
    grdBranches->setHorizontalHeaderLabels(Columns());
    grdBranches->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdBranches->verticalHeader()->hide();
    for (int row = 0; row < names.size(); ++row) {
        grdBranches->setItem(row, 0, new QTableWidgetItem(names[row]));
        grdBranches->setItem(row, 1, new QTableWidgetItem(QStringLiteral("wird gelesen …")));
    }
    layout->addWidget(grdBranches);
    lblState = new QLabel(this);
    lblState->setObjectName(QStringLiteral("lblState"));
    layout->addWidget(lblState);
    prgBranches = new QProgressBar(this);
    prgBranches->setObjectName(QStringLiteral("prgBranches"));
    prgBranches->setAccessibleName(QStringLiteral("Fortschritt"));
    prgBranches->setRange(0, static_cast<int>(names.size()));
    prgBranches->setValue(0);
    layout->addWidget(prgBranches);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAccessibleName(QStringLiteral("Abbrechen"));
    btnCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    btnCancel->setFocusPolicy(Qt::NoFocus);
    btnClose = new QPushButton(QStringLiteral("Schließen"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAccessibleName(QStringLiteral("Schließen"));
    btnClose->setEnabled(false);
    btnClose->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnCancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
    // Closed while reading (the window's close button): nothing more is read.
    connect(this, &QDialog::rejected, this, [this] { m_cancelled = true; });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TAllBranchesDialog::ShowRow(int row, const data::TBranchOverview& o)
{
    auto set = [this, row](int column, const QString& text) {
        grdBranches->setItem(row, column, new QTableWidgetItem(text));
    };
    if (!o.reachable && o.version == 0) {
        ShowNotRead(row, o.why);
        return;
    }
    set(1, o.why.isEmpty() ? QStringLiteral("ja") : QStringLiteral("ja, dann Fehler: %1").arg(o.why));
    set(2, QString::number(o.version));
    for (int n = 0; n < 5; ++n)
        set(3 + n, RateText(o.rates[static_cast<std::size_t>(n)]));
    set(8, QLocale().toString(static_cast<qulonglong>(o.pendingPlans)));
    if (o.lastChange)
        set(9, QStringLiteral("%1, %2")
                   .arg(o.lastChange->time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                        o.lastChange->kind == records::TPageKind::Articles ? QStringLiteral("Artikel")
                                                                           : QStringLiteral("Allgemein")));
    else
        set(9, QStringLiteral("–"));
    set(10, o.tills.known ? QLocale().toString(static_cast<qulonglong>(o.tills.others.size()))
                          : QStringLiteral("unbekannt: %1").arg(o.tills.reason));
}

void TAllBranchesDialog::ShowNotRead(int row, const QString& why)
{
    grdBranches->setItem(row, 1, new QTableWidgetItem(QStringLiteral("nicht erreichbar: %1").arg(why)));
}

void TAllBranchesDialog::ReadAll()
{
    for (int row = 0; row < m_names.size(); ++row) {
        if (m_cancelled) {
            grdBranches->setItem(row, 1, new QTableWidgetItem(QStringLiteral("abgebrochen")));
            continue;
        }
        lblState->setText(QStringLiteral("Filiale %1 wird gelesen …").arg(m_names[row]));
        auto read = std::make_shared<TBranchRead>();
        std::thread([read, process = m_process, name = m_names[row]] {
            data::TBranchOverview o;
            try {
                o = data::ReadBranchOverview(process, name);
            } catch (...) {
                o.name = name;
                o.why = QStringLiteral("unbekannter Fehler");
            }
            {
                const std::lock_guard<std::mutex> hold(read->lock);
                read->result = std::move(o);
            }
            read->done = true;
        }).detach();
        QElapsedTimer waited;
        waited.start();
        while (!read->done && !m_cancelled && waited.elapsed() < WaitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        if (read->done) {
            const std::lock_guard<std::mutex> hold(read->lock);
            ShowRow(row, read->result);
        } else if (m_cancelled) {
            grdBranches->setItem(row, 1, new QTableWidgetItem(QStringLiteral("abgebrochen")));
        } else {
            // The thread is left to end when the server lets go; nothing waits for it.
            ShowNotRead(row, QStringLiteral("keine Antwort innerhalb von %1 Sekunden")
                                 .arg(QLocale().toString((WaitMs + 999) / 1000)));
        }
        prgBranches->setValue(row + 1);
    }
    lblState->setText(m_cancelled ? QStringLiteral("Abgebrochen.") : QStringLiteral("Alle Filialen gelesen."));
    btnCancel->setEnabled(false);
    btnClose->setEnabled(true);
}

} // namespace app
