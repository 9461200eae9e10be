/*
 * Shows the five general rate slots of the open branch's session, lets them be typed, and saves,
 * plans or takes back a change to them. A save compares the typed rates with the session's, asks
 * with a preview that names the end, the other branches and the connected tills, then writes
 * through data::SaveGeneral. After a save it tells which connections to restart and plans the
 * return. It then carries the same change to the chosen other branches. Plan and TakeBack follow
 * the same path into a plan or an undo, and each ends by showing the database's rates again, which
 * also places the branch choice.
 */
#include "app/pages/GeneralPage.h"

#include "app/pages/BranchChoice.h"
#include "app/pages/ConnectedTillsText.h"
#include "app/pages/LimitedUntil.h"
#include "app/pages/PageHost.h"
#include "app/pages/PlanTime.h"
#include "app/pages/SaveDetails.h"
#include "data/GeneralSave.h"
#include "data/MainData.h"
#include "data/PlanMaking.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"
#include "widgets/ActionButton.h"
#include "widgets/NumericKeyboard.h"
#include "widgets/RateEdit.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>

namespace app {

TGeneralPage::TGeneralPage(TPageHost& host, QWidget* parent)
    : TVatPage(host, records::TPageKind::General,
               {"actSetGeneralVatRates", "actUndoGeneralVatRates", "actPlanGeneralVatRates", "actReportGeneral",
                "actReturnGeneral", "chkGeneralUntil", "edtGeneralUntil"},
               parent)
{
    setObjectName(QStringLiteral("tsGeneral"));
    setAccessibleName(QStringLiteral("Allgemein"));
    lblHinweis = new QLabel(this);
    lblHinweis->setObjectName(QStringLiteral("lblHinweis"));
    // Qt breaks label lines at a line feed alone; a carriage return would show as a glyph.
    lblHinweis->setText(
        QStringLiteral("Hinweis:\nBitte erstellen Sie in der KOVANTEL vor und nach der Umstellung ein "
                       "Änderungsprotokoll."));
    lblHinweis->setWordWrap(true);
    lblHinweis->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblHinweis->setGeometry(11, 10, 545, 301);
    lblHinweis->setAccessibleName(lblHinweis->text());
    CreateRateEdits();
    CreateButtons();
}

void TGeneralPage::CreateRateEdits()
{
    grpVatRates = new QGroupBox(QStringLiteral("Mwst Sätze"), this);
    grpVatRates->setObjectName(QStringLiteral("grpVatRates"));
    grpVatRates->setGeometry(600, 10, 240, 205);
    grpVatRates->setAccessibleName(QStringLiteral("Mwst Sätze"));
    const int tops[5] = {25, 61, 97, 133, 170};
    for (int n = 0; n < 5; ++n) {
        // Slots are numbered from 0, so the labels read "Mwst Satz 0:" to "Mwst Satz 4:", matching
        // the indexes of the rate slots.
        auto* label = new QLabel(QStringLiteral("Mwst Satz %1:").arg(n), grpVatRates);
        label->setObjectName(QStringLiteral("lblVatRate%1").arg(n));
        label->setGeometry(15, tops[n], 100, 26);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setAccessibleName(label->text());
        lblVatRate[n] = label;

        auto* edit = new widgets::TRateEdit(grpVatRates);
        edit->setObjectName(QStringLiteral("edtVatRate%1").arg(n));
        edit->setGeometry(125, tops[n], 100, 26);
        // Stays disabled until ShowGeneralVatRates enables the slots that exist.
        edit->setEnabled(false);
        edit->setAccessibleName(label->text());
        label->setBuddy(edit);
        // Any typed change enables "Ändern"; ShowGeneralVatRates disables it again after filling
        // the edits.
        connect(edit, &widgets::TRateEdit::changed, this,
                [this] { win::Guarded([this] { m_save->setEnabled(true); }); });
        edtVatRate[n] = edit;
    }
    // Chains Tab from the first edit to the fifth in slot order.
    for (int n = 0; n < 4; ++n)
        QWidget::setTabOrder(edtVatRate[n], edtVatRate[n + 1]);

    keybNumeric = new widgets::TNumericKeyboard(this);
    keybNumeric->setObjectName(QStringLiteral("keybNumeric"));
    keybNumeric->move(860, 15);
    keybNumeric->setAccessibleName(QStringLiteral("Ziffernblock"));
}

void TGeneralPage::CreateButtons()
{
    // None takes the focus: that would end the Tab round of the rate edits, and the
    // on-screen keypad would type into a button.
    auto button = [this](const char* name, QAction* action, const QRect& geometry) {
        QToolButton* b = widgets::ActionButton(this, name, action, geometry, action->text());
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        return b;
    };
    // "Ändern" beside the keypad, "Rückgängig" left of it; "Vormerken" and "Bericht …" below,
    // then "Befristet bis:" for the save and "Rückkehr vormerken …" for the last one.
    btnSetGeneralVatRates = button("btnSetGeneralVatRates", m_save, QRect(865, 245, 110, 41));
    btnUndoGeneralVatRates = button("btnUndoGeneralVatRates", m_undo, QRect(745, 245, 110, 41));
    btnPlanGeneralVatRates = button("btnPlanGeneralVatRates", m_plan, QRect(865, 290, 110, 41));
    btnReportGeneral = button("btnReportGeneral", m_report, QRect(745, 290, 110, 41));
    CreateEnd();
    m_until->setGeometry(750, 338, 240, 28);
    btnReturnGeneral = button("btnReturnGeneral", m_returnLater, QRect(745, 372, 230, 41));
}

QList<QWidget*> TGeneralPage::TabRound() const
{
    // The round is the five edits in slot order, then the "Befristet bis:" box and its minute.
    QList<QWidget*> round(edtVatRate.begin(), edtVatRate.end());
    return round << m_until->Box() << m_until->Edit();
}

vat::TVatRateSlots TGeneralPage::TypedRates() const
{
    vat::TVatRateSlots rates{};
    for (int n = 0; n < 5; ++n) {
        // The enabled state that ShowGeneralVatRates sets is what marks a slot as existing; a
        // disabled edit's value is still read but its slot counts as absent.
        rates[n].Exists = edtVatRate[n]->isEnabled();
        rates[n].Rate = static_cast<float>(edtVatRate[n]->Value());
    }
    return rates;
}

void TGeneralPage::ShowGeneralVatRates()
{
    data::TMainDM& session = *m_host.Session();
    const vat::TVatRateSlots rates = session.LoadVatRates();
    for (int n = 0; n < 5; ++n) {
        // An edit is enabled only when its slot exists and the window is in edit mode.
        edtVatRate[n]->setEnabled(rates[n].Exists && m_host.EditMode());
        edtVatRate[n]->setValue(rates[n].Rate);
    }
    // Last, because setting the values above counts as a change.
    m_save->setEnabled(false);
    ResetEnd();
    m_host.UpdateUndoActions();
    // Below the rates, left of "Ändern".
    ShowBranchChoice(this, ConfiguredBranches(session.Process()), m_host.BranchOffice(), QRect(600, 225, 240, 140));
}

bool TGeneralPage::SaveGeneralChanges()
{
    data::TMainDM& session = *m_host.Session();
    const vat::TVatRateSlots rates = TypedRates();
    // Compares the session's current rates with the typed ones; the cash-book accounts go in as
    // well, since a change also concerns the accounts that carried a slot's old rate.
    const std::vector<vat::TSlotChangePreview> changes =
        vat::GeneralChanges(session.VatRates, rates, session.vdseKassenbuchkonten);
    // Nothing to write is said as such; a question whether to save nothing is no question.
    if (changes.empty()) {
        win::MessageDlg(QStringLiteral("Es gibt nichts zu speichern: kein Mwst Satz ändert sich."),
                        win::MsgKind::Information, win::MsgButtons::Ok, win::MsgResult::Ok);
        m_save->setEnabled(false);
        return true;
    }
    std::optional<QDateTime> until;
    // When AskedEnd returns false, the save stops and reports false.
    if (!AskedEnd(until))
        return false;
    const QStringList others = ChosenOtherBranches(this);
    // The question's details are the change list, then the end note, then the other branches note;
    // the last two may be empty.
    const QString preview = GeneralChangeDetails(changes) + EndNote(until) + OtherBranchesNote(others);
    WarnIfJournalUnwritable();
    // The tills are read before the question, so that it can name them, and this read later serves
    // as TellTillsToRestart's `before`.
    const data::TConnectedTills tills = ReadConnectedTills(session);
    const TTillsQuestion question =
        WithConnectedTills(QStringLiteral("Sollen die Änderungen gespeichert werden?"), preview, tills);
    bool go = win::MessageDlg(question.text, win::MsgKind::Confirmation, win::MsgButtons::YesNo,
                              win::MsgResult::Yes, question.details) == win::MsgResult::Yes;
    // The second question comes only with the host's date warning, and its default answer is No.
    if (go && m_host.DateWarning())
        go = win::MessageDlg(
                 QStringLiteral("ACHTUNG: Das Datum liegt vor dem 01.01.2024\r\n\r\nDie Änderungen "
                                "werden SOFORT wirksam.\r\nSollen sie trotzdem gespeichert werden?"),
                 win::MsgKind::Warning, win::MsgButtons::YesNo, win::MsgResult::No) == win::MsgResult::Yes;
    // A no at either question returns true, as in the nothing-to-save case; the typed rates and
    // "Ändern" stay as they are.
    if (!go)
        return true;

    // The rates before the save are taken here, because the other branches' change gets both the
    // old and the new slots.
    const vat::TVatRateSlots before = session.VatRates;
    const data::TGeneralSaveResult saved = data::SaveGeneral(session, rates);
    if (!saved.journalFailure.isEmpty())
        m_host.NoteJournalFailure(saved.journalFailure);
    // Connections are told to restart only when the save went through and wrote something.
    if (saved.saved && !saved.written.empty())
        TellTillsToRestart(session, tills);
    data::TBranchRunResult here = data::BranchResultOf(m_host.BranchOffice(), saved);
    if (saved.saved && until)
        PlanReturnOfSave(saved.setId, *until, here, others.isEmpty());
    // The open branch's result goes in as `here`, so that the summary covers it with the other
    // branches.
    if (saved.saved && !others.isEmpty())
        ChangeInOtherBranches(window(), session.Process(), {before, rates, std::nullopt, {}, std::nullopt, until},
                              others, here);
    if (saved.saved) {
        // The saved values stay as typed, shown in the edits' usual form.
        for (widgets::TRateEdit* edit : edtVatRate)
            edit->setValue(edit->Value());
        ResetEnd();
        m_host.UpdateUndoActions();
    } else {
        // One transaction: nothing of it was written.
        TSaveOutcome outcome;
        outcome.rateSlots = true;
        // Every change counts as not written, because the save is one transaction.
        outcome.total = changes.size();
        outcome.failure = saved.failure.Explanation();
        ShowOutcome(outcome);
    }
    // After a failed save "Ändern" stays enabled for another try; after a successful one it is
    // off.
    m_save->setEnabled(!saved.saved);
    return saved.saved;
}

void TGeneralPage::TakeBack()
{
    if (!AskToTakeBack())
        return;
    TellTakeBackOutcome(data::TakeBackGeneralSet(*m_host.Session()));
    // The rates as the database holds them now; this reload also updates the actions.
    ShowGeneralVatRates();
}

void TGeneralPage::Plan()
{
    data::TMainDM& session = *m_host.Session();
    const vat::TVatRateSlots rates = TypedRates();
    const std::vector<vat::TSlotChangePreview> changes =
        vat::GeneralChanges(session.VatRates, rates, session.vdseKassenbuchkonten);
    TPlanTime time;
    // The plan's end starts from the page's "Befristet bis:", and AskPlanTime may change it.
    time.until = End();
    QStringList others;
    // AskPlanTime fills in the due minute and the end, and collects the chosen other branches;
    // false means the user backed out, and nothing is planned.
    if (!AskPlanTime(window(), session, m_host.BranchOffice(), time, GeneralChangeDetails(changes), &others))
        return;
    const vat::TVatRateSlots before = session.VatRates;
    // A plan that was not made is told and ends the call: no other branch is run and the page is
    // not reloaded.
    if (const data::TPlanMade made = data::PlanGeneralChange(session, rates, time.due, time.until); !made.Made())
        return TellNotPlanned(made.failure.Explanation());
    // Without other branches the plain planned message is shown; otherwise ChangeInOtherBranches'
    // summary covers the open branch too, through PlannedHere with the number of changes.
    if (others.isEmpty())
        TellPlanned(time);
    else
        ChangeInOtherBranches(window(), session.Process(), {before, rates, std::nullopt, {}, time.due, time.until},
                              others, PlannedHere(m_host.BranchOffice(), changes.size()));
    // Refreshes the plan line so it can show the new plan as the next one.
    m_host.ShowPlanLine();
    // The page shows the rates in force again; the typed ones live on in the plan.
    ShowGeneralVatRates();
}

} // namespace app
