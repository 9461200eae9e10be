#include "app/MainForm.h"

#include "app/pages/ArticlesModel.h"
#include "app/pages/SaveDetails.h"
#include "data/MainData.h"
#include "data/TakeBack.h"
#include "widgets/ActionButton.h"
#include "widgets/Resources.h"
#include "widgets/SaveProgress.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QToolButton>

namespace app {

namespace {

const QString UndoQuestion = QStringLiteral("Soll die letzte Änderung rückgängig gemacht werden?");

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
    UpdateReportActions();
    if (!MainDM || !FEditMode) {
        actUndoGeneralVatRates->setEnabled(false);
        actUndoArticlesVatRates->setEnabled(false);
        return;
    }
    // Another window or a plan's run may have recorded or taken back a set since.
    MainDM->ReadJournalAgain();
    const QString notice = MainDM->TakeJournalNotice();
    if (!notice.isEmpty())
        win::MessageDlg(notice, win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok);
    const QString failure = std::exchange(m_journalFailure, QString());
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
    // What was typed or moved on the page would be lost with the page's new state, as on a
    // page change or "Beenden".
    QAction* save = kind == records::TPageKind::General ? actSetGeneralVatRates : actSetArticlesVatRates;
    if (save->isEnabled() &&
        win::MessageDlg(QStringLiteral("Es liegen Änderungen vor.\r\nSollen diese verworfen werden?"),
                        win::MsgKind::Confirmation, win::MsgButtons::YesNo,
                        win::MsgResult::Yes) != win::MsgResult::Yes)
        return false;
    // The set offered is the one the file holds now, checked against the rows as they are.
    MainDM->ReadJournalAgain();
    if (!MainDM->NextToTakeBack(kind)) {
        UpdateUndoActions();
        return false;
    }
    QString details;
    if (kind == records::TPageKind::General) {
        WhileBusy([this, &details] { details = TakeBackGeneralDetails(data::PreviewGeneralTakeBack(*MainDM)); });
    } else {
        // Over a slow line a chain's set takes a while to look at: it shows its progress and
        // can be stopped, which asks nothing.
        std::optional<std::vector<vat::TArticleChangePreview>> preview;
        {
            widgets::TSaveProgress progress(QStringLiteral("Rücknahme wird vorbereitet"), this);
            struct Working
            {
                int& count;
                ~Working() { --count; }
            } working{++m_working};
            preview = data::PreviewArticleTakeBack(*MainDM, [&progress](std::size_t done, std::size_t total) {
                return progress.Step({static_cast<qint64>(done), static_cast<qint64>(total), 0, 0});
            });
        }
        if (!preview)
            return false;
        details = TakeBackArticleDetails(*preview);
    }
    return win::MessageDlg(UndoQuestion, win::MsgKind::Confirmation, win::MsgButtons::YesNo,
                           win::MsgResult::Yes, details) == win::MsgResult::Yes;
}

// Tells what the take-back did when anything of it was not done as asked; a take-back that
// went through whole shows the page as it is now, and nothing more.
void TMainFrm::TellTakeBackOutcome(const data::TTakeBackResult& result, bool rateSlots)
{
    TSaveOutcome outcome = TakeBackOutcome(result, rateSlots);
    // Told here with the rest of the outcome, not once more by the "Rückgängig" buttons;
    // a batch a crash had left that could not be settled on the way is told as well.
    const QString pending = std::exchange(m_journalFailure, QString());
    if (outcome.journalFailure.isEmpty())
        outcome.journalFailure = pending;
    ShowOutcome(outcome);
}

void TMainFrm::actUndoGeneralVatRatesExecute()
{
    if (!AskToTakeBack(records::TPageKind::General))
        return;
    TellTakeBackOutcome(data::TakeBackGeneralSet(*MainDM), true);
    // The rates as the database holds them now; this reload also updates the actions.
    ShowGeneralVatRates();
}

void TMainFrm::actUndoArticlesVatRatesExecute()
{
    if (!AskToTakeBack(records::TPageKind::Articles))
        return;
    data::TTakeBackResult result;
    WhileBusy([this, &result] {
        result = data::TakeBackArticleSet(*MainDM);
        result.reloadFailure = m_articles->Reload(*MainDM, KeepPainted);
    });
    TellTakeBackOutcome(result, false);
    if (!result.reloadFailure.message.isEmpty())
        TellReloadFailure(result.reloadFailure);
    // The list was read again after the take-back: it shows the rows as they are now, and
    // what was moved into the selection is gone, as the user agreed before the question.
    FillArticleGrids();
    UpdateUndoActions();
}

} // namespace app
