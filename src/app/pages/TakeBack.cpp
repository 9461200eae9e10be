#include "app/MainForm.h"

#include "app/pages/SaveDetails.h"
#include "data/MainData.h"
#include "widgets/ActionButton.h"
#include "widgets/Resources.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QToolButton>

using data::MainDM;

namespace app {

namespace {

const QString UndoQuestion = QStringLiteral("Soll die letzte Änderung rückgängig gemacht werden?");
const QString SaveFailed = QStringLiteral("Beim Speichern ist ein Fehler aufgetreten!");

} // namespace

void TMainFrm::CreateUndoActions()
{
    // Ctrl+Z works anywhere on the page it belongs to, through the same handler as the
    // button; the hidden page's action is out of reach, so the two never compete.
    auto action = [this](const char* name, QWidget* page, void (TMainFrm::*handler)()) {
        auto* a = new QAction(QStringLiteral("Rückgängig"), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setIcon(widgets::LoadIcon(QStringLiteral("undo")));
        GiveShortcut(a, {QKeySequence(Qt::CTRL | Qt::Key_Z)}, QStringLiteral("Strg+Z"), page,
                     QStringLiteral("Letzte Änderung rückgängig machen"));
        a->setEnabled(false);
        connect(a, &QAction::triggered, this,
                [this, handler] { win::Guarded([this, handler] { (this->*handler)(); }); });
        return a;
    };
    auto button = [](QWidget* parent, const char* name, QAction* a, const QRect& geometry) {
        return widgets::ActionButton(parent, name, a, geometry, QStringLiteral("Rückgängig"));
    };
    actUndoGeneralVatRates =
        action("actUndoGeneralVatRates", tsGeneral, &TMainFrm::actUndoGeneralVatRatesExecute);
    actUndoArticlesVatRates =
        action("actUndoArticlesVatRates", tsArticles, &TMainFrm::actUndoArticlesVatRatesExecute);

    btnUndoGeneralVatRates =
        button(tsGeneral, "btnUndoGeneralVatRates", actUndoGeneralVatRates, QRect(745, 245, 110, 41));
    btnUndoGeneralVatRates->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The articles page has no room left beside "Ändern" inside its box: the button stands
    // in the gap between the two boxes, at the height of "Ändern", its caption in two lines.
    btnUndoArticleVatRates =
        button(tsArticles, "btnUndoArticleVatRates", actUndoArticlesVatRates, QRect(536, 505, 62, 74));
    widgets::MakeNarrow(btnUndoArticleVatRates, QStringLiteral("Rück-\ngängig"));
}

void TMainFrm::UpdateUndoActions()
{
    if (!MainDM || FEditMode != 1) {
        actUndoGeneralVatRates->setEnabled(false);
        actUndoArticlesVatRates->setEnabled(false);
        return;
    }
    const QString notice = MainDM->TakeJournalNotice();
    if (!notice.isEmpty())
        win::MessageDlg(notice, win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok);
    const QString failure = MainDM->TakeJournalFailure();
    if (!failure.isEmpty())
        win::MessageDlg(QStringLiteral("Die Änderung ist gespeichert, konnte aber nicht im Änderungsjournal "
                                       "vermerkt werden. Sie kann nicht rückgängig gemacht werden."),
                        win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok, failure);
    actUndoGeneralVatRates->setEnabled(MainDM->NextToTakeBack(data::TPageKind::General) != nullptr);
    actUndoArticlesVatRates->setEnabled(MainDM->NextToTakeBack(data::TPageKind::Articles) != nullptr);
}

void TMainFrm::WarnIfJournalUnwritable()
{
    if (MainDM->JournalWritable())
        return;
    win::MessageDlg(
        QStringLiteral("Das Änderungsjournal kann nicht geschrieben werden.\r\nDiese Änderung kann "
                       "später nicht rückgängig gemacht werden."),
        win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok, MainDM->Journal().WriteFailure());
}

bool TMainFrm::AskToTakeBack(records::TPageKind kind)
{
    const data::TChangeSet* set = MainDM->NextToTakeBack(kind);
    if (!set) {
        UpdateUndoActions();
        return false;
    }
    return win::MessageDlg(UndoQuestion, win::MsgKind::Confirmation, win::MsgButtons::YesNo,
                           win::MsgResult::Yes,
                           RestoreDetails(*set, MainDM->VatRates)) == win::MsgResult::Yes;
}

void TMainFrm::actUndoGeneralVatRatesExecute()
{
    if (!AskToTakeBack(records::TPageKind::General))
        return;
    if (!MainDM->TakeBackGeneral())
        win::MessageDlg(SaveFailed, win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok,
                        RestoreProblemDetails(MainDM->RestoreProblems()));
    // The rates as the database holds them now; this reload also updates the actions.
    ShowGeneralVatRates();
    UpdateUndoActions();
}

void TMainFrm::actUndoArticlesVatRatesExecute()
{
    if (!AskToTakeBack(records::TPageKind::Articles))
        return;
    bool restored = false;
    WhileBusy([&restored] { restored = MainDM->TakeBackArticles(); });
    if (!restored)
        win::MessageDlg(SaveFailed, win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok,
                        RestoreProblemDetails(MainDM->RestoreProblems()));
    // The list was read again after the take-back; a selection made before stays.
    FillArticleGrids();
    UpdateUndoActions();
}

} // namespace app
