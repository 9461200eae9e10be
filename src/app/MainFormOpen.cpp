// The window's open of a database: a second after it is shown, and again for another
// branch office chosen in the box.

#include "app/MainForm.h"

#include "app/pages/ArticlesPage.h"
#include "app/pages/BranchBox.h"
#include "app/pages/GeneralPage.h"
#include "app/pages/PlanLine.h"
#include "app/pages/SaveDetails.h"
#include "data/Configuration.h"
#include "data/MainData.h"
#include "data/OpenSequence.h"
#include "widgets/PageControl.h"
#include "win/MessageDlg.h"

#include <QApplication>
#include <QTimer>

#include <utility>

namespace app {

namespace {

void Tell(win::MsgKind kind, const QString& text, const QString& details = {})
{
    win::MessageDlg(text, kind, win::MsgButtons::Ok, win::MsgResult::Ok, details);
}

} // namespace

void TMainFrm::tmrOpenBranchOfficeTimer()
{
    tmrOpenBranchOffice->stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto protectedEnd = [] {
        // Back to the default arrow, whatever was set before the open.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    };
    try {
        FDateWarning = true;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // A "Beenden" already queued may have closed the window and freed the session
        // while the messages were processed; there is nothing left to open then.
        if (MainDM && isVisible())
            TellOpened();
    } catch (...) {
        protectedEnd();
        throw;
    }
    protectedEnd();
    m_planLine->CheckDuePlansAtStart();
}

void TMainFrm::TellOpened()
{
    const data::TOpenResult opened = data::OpenDatabase(*MainDM);
    switch (opened.outcome) {
    case data::OpenOutcome::Ready:
        FEditMode = true;
        m_general->ShowGeneralVatRates();
        FDateWarning = false;
        break;
    case data::OpenOutcome::ReadyBeforeChangeDate:
        Tell(win::MsgKind::Warning, QStringLiteral("Die Änderungen dürfen erst nach dem 31.12.2023 durchgeführt werden, "
                                                   "da diese sofort wirksam werden!"));
        FEditMode = true;
        m_general->ShowGeneralVatRates();
        break;
    case data::OpenOutcome::NotOpened:
        // Which file named the database: an installed program may have found another one
        // than the technician edited.
        Tell(win::MsgKind::Error, QStringLiteral("Datenbank konnte nicht geöffnet werden."),
             QStringLiteral("Konfiguration: %1\n\n").arg(data::ConfigurationFileName(MainDM->Process().ProgramFolder)) +
                 OpenFailureDetails(opened.attempts, opened.failure));
        CloseUnlessSwitching();
        break;
    case data::OpenOutcome::NoConfiguration:
        Tell(win::MsgKind::Information,
             QStringLiteral("Konfigurationsdatei nicht gefunden.\r\nBitte kopieren Sie das "
                            "Programm in das KOVANTEL Verzeichnis!"),
             QStringLiteral("Gesucht:\n") +
                 data::ConfigurationPlaces(MainDM->Process().ProgramFolder).join(QLatin1Char('\n')));
        CloseUnlessSwitching();
        break;
    case data::OpenOutcome::VersionTooOld:
        Tell(win::MsgKind::Error, QStringLiteral("Datenbankversion ist nierdriger als Version 6.\r\nWenden sie an den "
                                                 "Hersteller!"));
        CloseUnlessSwitching();
        break;
    }
}

void TMainFrm::ShowBranchOffices()
{
    const QString iniFile = MainDM ? data::ConfigurationFileName(MainDM->Process().ProgramFolder) : QString();
    const QStringList names = iniFile.isEmpty() ? QStringList() : data::BranchOfficeNames(iniFile);
    if (MainDM)
        m_branchOffice = !MainDM->FilialeName.isEmpty() ? MainDM->FilialeName
                         : iniFile.isEmpty()            ? QString()
                                                        : data::ConfiguredBranchOfficeName(iniFile);
    m_branchBox->ShowBranchOffices(names, m_branchOffice);
}

bool TMainFrm::SwitchBranchOffice(const QString& name)
{
    if (!MainDM || !FEditMode || name.isEmpty() || name == m_branchOffice)
        return false;
    // The page guard, as for a page switch: pending changes are offered to be saved (and a
    // refused save keeps everything as it is); the articles page lets go of its data.
    // No page is entered: the window leaves this database.
    bool allow = true;
    pgcVatRatesCanChange(pgcVatRates->currentIndex(), -1, allow);
    if (!allow)
        return false;

    FEditMode = false;
    pgcVatRates->setActivePageIndex(0);
    m_general->DropChanges();
    m_articlesPage->DropChanges();
    m_planLine->Forget();
    // The open as at start, with its outcomes and messages; an entry that cannot be opened
    // leaves the technician on the one they came from, not without a window.
    const QString from = m_branchOffice;
    ReplaceSession(name);
    m_switchedFrom = from;
    m_switchFailed = false;
    tmrOpenBranchOfficeTimer();
    m_switchedFrom.clear();
    if (std::exchange(m_switchFailed, false) && isVisible()) {
        ReplaceSession(from);
        tmrOpenBranchOfficeTimer();
    }
    return true;
}

void TMainFrm::ReplaceSession(const QString& name)
{
    // Journal, plans and the server's clock are the database's: a session of its own, as
    // at a start.
    data::TMainDM* left = MainDM;
    MainDM = nullptr;
    delete left;
    MainDM = new data::TMainDM(this, *m_process);
    MainDM->FilialeName = name;
    m_branchOffice = name;
    ShowBranchOffices();
}

void TMainFrm::CloseUnlessSwitching()
{
    if (!m_switchedFrom.isEmpty())
        m_switchFailed = true;
    else
        close();
}

} // namespace app
