/*
 * The "Alle Filialen" board builds one table row per branch name and reads every branch through a
 * TBranchRunner bounded by the configuration's wait, quiet and parallel values, filling each row
 * as its overview arrives. ReadAll drives a reading, and Reading switches the buttons so that
 * meanwhile only "Abbrechen" works. A single-shot timer starts the next reading after each one
 * ends when an interval is set. m_cancelled is shared by the cancel button, the finished signal
 * and the runner's callbacks, and SaveCsv writes the board the last reading kept in m_board.
 */
#include "app/pages/AllBranches.h"

#include "app/BranchBoard.h"
#include "app/report/ReportDialog.h"
#include "data/BranchBounds.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

QStringList TAllBranchesDialog::Columns()
{
    return BoardColumns();
}

QPushButton* TAllBranchesDialog::MakeButton(const char* name, const QString& text, const QKeySequence& keys,
                                            const QString& spoken)
{
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(text);
    b->setShortcut(keys);
    b->setToolTip(QStringLiteral("%1 (%2)").arg(text, spoken));
    // The table keeps the focus; the buttons answer their shortcuts.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

TAllBranchesDialog::TAllBranchesDialog(const data::TProcessInfo& process, const QStringList& names, QWidget* parent)
    : QDialog(parent), m_process(process), m_names(names)
{
    // The configuration is read once here; ReadAll builds its bounds from the public fields, so
    // values changed after construction apply to the next reading.
    const data::TChainSettings settings = data::ConfiguredChainSettings(process.ProgramFolder);
    const data::TBranchBounds bounds = settings.Bounds();
    WaitMs = bounds.openMs;
    QuietMs = bounds.quietMs;
    Parallel = bounds.parallel;
    setObjectName(QStringLiteral("frmAllBranches"));
    setWindowTitle(QStringLiteral("Alle Filialen"));
    setAccessibleName(QStringLiteral("Alle Filialen"));
    resize(1100, 400);
    auto* layout = new QVBoxLayout(this);
    // Column 0 keeps the branch name for good; column 1 shows the placeholder until ShowRow
    // overwrites columns 1 onward.
    grdBranches = new QTableWidget(static_cast<int>(names.size()), static_cast<int>(Columns().size()), this);
    grdBranches->setObjectName(QStringLiteral("grdBranches"));
    grdBranches->setAccessibleName(QStringLiteral("Filialen"));
    grdBranches->setHorizontalHeaderLabels(Columns());
    grdBranches->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Whole texts: a cell too narrow widens its column, the table scrolls sideways.
    grdBranches->setTextElideMode(Qt::ElideNone);
    grdBranches->setWordWrap(false);
    grdBranches->verticalHeader()->hide();
    for (int row = 0; row < names.size(); ++row) {
        grdBranches->setItem(row, 0, new QTableWidgetItem(names[row]));
        grdBranches->setItem(row, 1, new QTableWidgetItem(QStringLiteral("wird gelesen …")));
    }
    layout->addWidget(grdBranches);
    lblState = new QLabel(this);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setAccessibleName(QStringLiteral("Stand"));
    lblState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblState);
    prgBranches = new QProgressBar(this);
    prgBranches->setObjectName(QStringLiteral("prgBranches"));
    prgBranches->setAccessibleName(QStringLiteral("Fortschritt"));
    prgBranches->setRange(0, static_cast<int>(names.size()));
    prgBranches->setValue(0);
    layout->addWidget(prgBranches);
    auto* buttons = new QHBoxLayout;
    btnRefresh = MakeButton("btnRefresh", QStringLiteral("Aktualisieren"), QKeySequence(Qt::Key_F5),
                            QStringLiteral("F5"));
    btnSaveCsv = MakeButton("btnSaveCsv", QStringLiteral("Als CSV speichern …"), QKeySequence(Qt::CTRL | Qt::Key_E),
                            QStringLiteral("Strg+E"));
    btnCancel = MakeButton("btnCancel", QStringLiteral("Abbrechen"), QKeySequence(Qt::Key_Escape),
                           QStringLiteral("Esc"));
    btnClose = new QPushButton(QStringLiteral("Schließen"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAccessibleName(QStringLiteral("Schließen"));
    // Escape closes a dialog; while reading it is "Abbrechen"'s.
    btnClose->setToolTip(QStringLiteral("Schließen (Esc)"));
    btnClose->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(btnRefresh);
    buttons->addWidget(btnSaveCsv);
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    tmrRefresh = new QTimer(this);
    tmrRefresh->setObjectName(QStringLiteral("tmrRefresh"));
    tmrRefresh->setSingleShot(true);
    // A tick that finds another modal widget active, such as a message box or the file question,
    // starts the timer again with the same interval instead of reading under it.
    connect(tmrRefresh, &QTimer::timeout, this, [this] {
        if (!isVisible())
            return;
        // Not under a box or the file question: the board there waits for its answer.
        const QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != this) {
            tmrRefresh->start();
            return;
        }
        win::Guarded([this] { ReadAll(); });
    });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { win::Guarded([this] { ReadAll(); }); });
    connect(btnSaveCsv, &QPushButton::clicked, this, [this] { win::Guarded([this] { SaveCsv(); }); });
    // Only the flag is set; the runner's OnBusy and OnStart callbacks see it during the reading.
    connect(btnCancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
    // Closed while reading (the window's close button): nothing more is read, nor later.
    connect(this, &QDialog::finished, this, [this] {
        m_cancelled = true;
        tmrRefresh->stop();
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    Reading(false);
    btnSaveCsv->setEnabled(false);
    // m_readings is still 0 here, so this only sets the interval; periodic reading begins after
    // the first ReadAll ends.
    RefreshEvery(settings.boardSeconds);
}

// The interval is stored even for 0. For example, 30 gives 30000 ms, and the timer starts at once
// only when a reading has finished and none is running.
void TAllBranchesDialog::RefreshEvery(int seconds)
{
    tmrRefresh->setInterval(seconds * 1000);
    if (seconds <= 0)
        tmrRefresh->stop();
    else if (!m_reading && m_readings > 0)
        tmrRefresh->start();
}

// Each call replaces the item. With details empty or equal to the text, the tip is the text;
// otherwise it is the text, a blank line, then the details.
void TAllBranchesDialog::SetCell(int row, int column, const QString& text, const QString& details)
{
    // A cell holds one line; the whole text, and what stands behind it, are in its tooltip
    // and its accessible description.
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    auto* item = new QTableWidgetItem(line);
    const QString tip = details.isEmpty() || details == text ? text : text + QStringLiteral("\n\n") + details;
    item->setToolTip(tip);
    item->setData(Qt::AccessibleDescriptionRole, tip);
    grdBranches->setItem(row, column, item);
}

// Column 0, the name, is left untouched; columns 1 up to BoardColumnCount - 1 come from BoardRow.
void TAllBranchesDialog::ShowRow(int row, const data::TBranchOverview& o)
{
    const TBoardRow cells = BoardRow(o);
    for (int column = 1; column < BoardColumnCount; ++column)
        SetCell(row, column, cells.cells[column], cells.details[column]);
}

// Saving needs a finished reading with at least one row, so it stays off during the first reading.
void TAllBranchesDialog::Reading(bool on)
{
    m_reading = on;
    btnCancel->setEnabled(on);
    btnClose->setEnabled(!on);
    btnRefresh->setEnabled(!on);
    btnSaveCsv->setEnabled(!on && !m_board.empty());
}

void TAllBranchesDialog::ReadAll()
{
    if (m_reading)
        return;
    // The tick is stopped so that the timer cannot start a second reading while this one runs; the
    // guard above also covers a click that arrives during processEvents.
    tmrRefresh->stop();
    m_cancelled = false;
    Reading(true);
    prgBranches->setValue(0);
    data::TBranchBounds bounds;
    bounds.openMs = WaitMs;
    bounds.quietMs = QuietMs;
    bounds.parallel = Parallel;
    data::TBranchRunner runner(bounds);
    runner.OnState = [this](int row, data::TBranchState state) {
        if (state == data::TBranchState::Opening)
            lblState->setText(QStringLiteral("Filiale %1 wird gelesen …").arg(m_names[row]));
    };
    // Events are processed for up to 20 ms per busy turn, so "Abbrechen" and the window's close
    // reach m_cancelled while branches are in hand; the runner is then told to stop.
    runner.OnBusy = [this, &runner] {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (m_cancelled)
            runner.Stop();
    };
    // Once cancelled, no further branch is started.
    runner.OnStart = [this](int) { return !m_cancelled; };
    m_board = data::ReadBranchOverviews(m_process, m_names, runner, [this](int row, const data::TBranchOverview& o) {
        ShowRow(row, o);
        // Rows arrive in the file's order, so row + 1 is the number of branches done; for example,
        // the third row sets the bar to 3 of its names.size().
        prgBranches->setValue(row + 1);
        grdBranches->resizeColumnsToContents();
    });
    // A cancelled reading counts too.
    ++m_readings;
    const QString at = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
    lblState->setText(m_cancelled ? QStringLiteral("Abgebrochen um %1.").arg(at)
                                  : QStringLiteral("Alle Filialen gelesen um %1. %2").arg(at, BoardSummary(m_board)));
    Reading(false);
    // A cancelled reading, including one ended by closing the dialog, does not restart the timer;
    // reading resumes only with "Aktualisieren".
    if (tmrRefresh->interval() > 0 && !m_cancelled)
        tmrRefresh->start();
}

void TAllBranchesDialog::SaveCsv()
{
    // Nothing is saved before the first reading has produced rows, nor while one is running.
    if (m_board.empty() || m_reading)
        return;
    // No blanks, which a shell splits, as the report names its files.
    const QString base = QStringLiteral("Mwst-Filialen-%1")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmm")));
    const QString fileName = report::TReportDialog::AskSaveName(this, base, QStringLiteral(".csv"),
                                                                QStringLiteral("CSV-Dateien (*.csv)"));
    // With an empty name nothing is written and the label keeps its text.
    if (fileName.isEmpty())
        return;
    QString failure;
    // On failure the message carries the reason WriteBoardCsv gave, and LastSaved keeps the
    // previous file.
    if (!WriteBoardCsv(m_board, fileName, &failure)) {
        win::MessageDlg(QStringLiteral("Die Übersicht konnte nicht gespeichert werden."), win::MsgKind::Error,
                        win::MsgButtons::Ok, win::MsgResult::Ok, failure);
        return;
    }
    m_lastSaved = fileName;
    lblState->setText(QStringLiteral("Gespeichert: %1").arg(QDir::toNativeSeparators(fileName)));
}

} // namespace app
