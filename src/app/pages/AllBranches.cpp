#include "app/pages/AllBranches.h"

#include "data/BranchBounds.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace app {

namespace {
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
    const data::TBranchBounds bounds = data::ConfiguredChainSettings(process.ProgramFolder).Bounds();
    WaitMs = bounds.openMs;
    QuietMs = bounds.quietMs;
    Parallel = bounds.parallel;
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

void TAllBranchesDialog::SetCell(int row, int column, const QString& text, const QString& details)
{
    // A cell holds one line; the whole text, and the client's words, are in its tooltip.
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    auto* item = new QTableWidgetItem(line);
    const QString tip = details.isEmpty() || details == text ? text : text + QStringLiteral("\n\n") + details;
    item->setToolTip(tip);
    grdBranches->setItem(row, column, item);
}

void TAllBranchesDialog::ShowRow(int row, const data::TBranchOverview& o)
{
    if (!o.sameAs.isEmpty()) {
        SetCell(row, 1, data::TSameDatabase::Text(o.sameAs));
        return;
    }
    if (!o.reachable && o.version == 0) {
        ShowNotRead(row, o.why, o.details);
        return;
    }
    SetCell(row, 1, o.why.isEmpty() ? QStringLiteral("ja") : QStringLiteral("ja, dann Fehler: %1").arg(o.why));
    SetCell(row, 2, o.versionText.isEmpty() ? QString::number(o.version) : o.versionText);
    for (int n = 0; n < 5; ++n)
        SetCell(row, 3 + n, RateText(o.rates[static_cast<std::size_t>(n)]));
    SetCell(row, 8, QLocale().toString(static_cast<qulonglong>(o.pendingPlans)));
    if (o.lastChange)
        SetCell(row, 9, QStringLiteral("%1, %2")
                            .arg(o.lastChange->time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                                 o.lastChange->kind == records::TPageKind::Articles ? QStringLiteral("Artikel")
                                                                                    : QStringLiteral("Allgemein")));
    else
        SetCell(row, 9, QStringLiteral("–"));
    SetCell(row, 10, o.tills.known ? QLocale().toString(static_cast<qulonglong>(o.tills.others.size()))
                                   : QStringLiteral("unbekannt: %1").arg(o.tills.reason));
}

void TAllBranchesDialog::ShowNotRead(int row, const QString& why, const QString& details)
{
    SetCell(row, 1, QStringLiteral("nicht erreichbar: %1").arg(why), details);
}

void TAllBranchesDialog::ReadAll()
{
    data::TBranchBounds bounds;
    bounds.openMs = WaitMs;
    bounds.quietMs = QuietMs;
    bounds.parallel = Parallel;
    data::TBranchRunner runner(bounds);
    runner.OnState = [this](int row, data::TBranchState state) {
        if (state == data::TBranchState::Opening)
            lblState->setText(QStringLiteral("Filiale %1 wird gelesen …").arg(m_names[row]));
    };
    runner.OnBusy = [this, &runner] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (m_cancelled)
            runner.Stop();
    };
    runner.OnStart = [this](int) { return !m_cancelled; };
    auto same = std::make_shared<data::TSameDatabase>(m_process);
    same->ClaimConfigured(m_names);
    runner.Run<data::TBranchOverview>(
        m_names,
        [process = m_process, same](const QString& name, data::TBranchContext& context) {
            return data::ReadBranchOverview(process, name, &context, same.get());
        },
        [](const data::TBranchEnd& end) {
            data::TBranchOverview o;
            o.name = end.name;
            o.why = end.state == data::TBranchState::Cancelled ? QString() : end.why;
            return o;
        },
        [this](int row, const data::TBranchOverview& o) {
            if (o.sameAs.isEmpty() && !o.reachable && o.version == 0 && o.why.isEmpty())
                SetCell(row, 1, QStringLiteral("abgebrochen"));
            else
                ShowRow(row, o);
            prgBranches->setValue(row + 1);
            grdBranches->resizeColumnsToContents();
        });
    lblState->setText(m_cancelled ? QStringLiteral("Abgebrochen.") : QStringLiteral("Alle Filialen gelesen."));
    btnCancel->setEnabled(false);
    btnClose->setEnabled(true);
}

} // namespace app
