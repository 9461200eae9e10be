// What the articles page does: its lists, the moves between them, its save, plan and
// take-back.

#include "app/pages/ArticlesPage.h"

#include "app/pages/BranchChoice.h"
#include "app/pages/ConnectedTillsText.h"
#include "app/pages/PageHost.h"
#include "app/pages/LimitedUntil.h"
#include "app/pages/PlanTime.h"
#include "app/pages/SaveDetails.h"
#include "data/MainData.h"
#include "data/TakeBack.h"
#include "vat/ProtocolText.h"
#include "vat/SlotChoiceList.h"
#include "widgets/ArticleGrid.h"
#include "widgets/LookupComboBox.h"
#include "widgets/SaveProgress.h"
#include "widgets/SearchField.h"
#include "win/MessageDlg.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHash>

#include <algorithm>

namespace app {

bool TArticlesPage::CanSaveArticles()
{
    return m_articles.vdseArticles.SelectedCount() > 0 && m_articles.dsoNewVatRates.ChangesAny();
}

void TArticlesPage::Enter()
{
    Build();
    m_host.WhileBusy([this] {
        m_articles.OpenArticleData(*m_host.Session(), KeepPainted);
        FillArticleGrids();
    });
    ResetEnd();
}

void TArticlesPage::Leave()
{
    m_articles.CloseArticleData();
}

void TArticlesPage::Reopen() noexcept
{
    try {
        Enter();
        return;
    } catch (...) {
        // The error that ended the page switch is the one reported; this one would only
        // repeat it.
    }
    m_articles.CloseArticleData();
    try {
        FillArticleGrids();
    } catch (...) {
    }
    m_save->setEnabled(false);
}

void TArticlesPage::FillArticleGrids()
{
    vat::TArticlesTable& articles = m_articles.vdseArticles;
    const QHash<std::int32_t, QString>& longNames = m_articles.LongArticleNames();
    const QHash<QString, QString>& longGroups = m_articles.LongGroupNames();
    // Five slots give at most a handful of rate texts: each is made once and shared.
    QHash<double, QString> rateTexts;
    auto rateText = [&rateTexts](double rate) {
        auto it = rateTexts.constFind(rate);
        if (it == rateTexts.constEnd())
            it = rateTexts.insert(rate, vat::FormatRatePercent(rate));
        return *it;
    };
    // Fills one list from the articles with that mark; whatever happens, the table's filter
    // is off again afterwards. True when the list holds an article.
    auto fill = [&](widgets::TArticleGrid* grid, widgets::TSearchField* field, std::int16_t mark, bool withRates) {
        articles.SetFilter(mark);
        struct FilterOff
        {
            vat::TArticlesTable& t;
            ~FilterOff() { t.ClearFilter(); }
        } off{articles};
        std::vector<widgets::TArticleGridRow> rows;
        rows.reserve(articles.RecordCount());
        for (const vat::TArticleRow& r : articles.Rows()) {
            if (!articles.Passes(r))
                continue;
            widgets::TArticleGridRow row;
            row.warengruppe = r.warengruppe;
            row.artikelbezeichnung = r.artikelbezeichnung;
            row.artikelid = r.artikelid;
            // Only a name of the full width can have been cut.
            if (r.artikelbezeichnung.size() == vat::TArticlesTable::TextWidth)
                row.wholeName = longNames.value(r.artikelid);
            if (r.warengruppe.size() == vat::TArticlesTable::TextWidth)
                row.wholeGroupName = longGroups.value(r.warengruppe);
            if (withRates) {
                row.rateInHouse = rateText(r.mwstsatzih);
                row.rateOutOfHouse = rateText(r.mwstsatzah);
            }
            rows.push_back(std::move(row));
        }
        const bool any = !rows.empty();
        grid->Fill(std::move(rows));
        grid->setEnabled(any);
        // A filter in force keeps its field usable, so that it can be cleared even when
        // nothing is left in the list.
        field->setEnabled(any || !field->text().isEmpty());
        return any;
    };

    Build();
    const bool available = fill(grdVorhandeneArtikel, edtSearchAvailable, 0, true);
    actContractAvailableArticles->setEnabled(available);
    actExpandAvailableArticles->setEnabled(available);
    actSelectByRate->setEnabled(available);

    const bool selected = fill(grdAusgewArtikel, edtSearchSelected, 1, false);
    actContractSelectedArticles->setEnabled(selected);
    actExpandSelectedArticles->setEnabled(selected);
    m_save->setEnabled(selected && CanSaveArticles());
    m_host.UpdateUndoActions();
    ShowBranchChoiceFor(selected);
    const QString listNotice = m_articles.TakeArticleListNotice();
    if (!listNotice.isEmpty())
        win::MessageDlg(listNotice, win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok);
}

// "für alle Filialen" below the new slots, the selected list moved down for it: a selection
// by rate only, since it is found anew in each branch.
void TArticlesPage::ShowBranchChoiceFor(bool anySelected)
{
    const data::TMainDM* session = m_host.Session();
    if (!session)
        return;
    if (TBranchChoice* choice = ShowBranchChoice(grpAusgewaehlteArtikel, ConfiguredBranches(session->Process()),
                                                 m_host.BranchOffice(), QRect(10, 58, 351, 0))) {
        choice->KeepAbove(grdAusgewArtikel);
        choice->SetNotOffered(ArticlesNotOffered(anySelected, m_articles.vdseArticles.SelectionRule().has_value()));
    }
}

// What the user sees ticked is what moves: while a search is on, the ticked articles it
// shows; the ticks it hides stay, in both lists.
void TArticlesPage::KeepHiddenTicks(const std::function<void()>& move)
{
    const std::vector<std::int32_t> keepAvailable = grdVorhandeneArtikel->HiddenCheckedArticleIds();
    const std::vector<std::int32_t> keepSelected = grdAusgewArtikel->HiddenCheckedArticleIds();
    move();
    FillArticleGrids();
    grdVorhandeneArtikel->CheckArticles(keepAvailable);
    grdAusgewArtikel->CheckArticles(keepSelected);
}

void TArticlesPage::actSelectArticleExecute()
{
    KeepHiddenTicks([this] {
        for (const std::int32_t id : grdVorhandeneArtikel->ShownCheckedArticleIds())
            m_articles.SelectArticle(id);
    });
}

void TArticlesPage::actUnselectArticleExecute()
{
    KeepHiddenTicks([this] {
        for (const std::int32_t id : grdAusgewArtikel->ShownCheckedArticleIds())
            m_articles.UnselectArticle(id);
    });
}

void TArticlesPage::FindArticle()
{
    // The field of the list the user is in; the available articles' otherwise.
    widgets::TSearchField* field = grpAusgewaehlteArtikel->isAncestorOf(QApplication::focusWidget())
                                       ? edtSearchSelected
                                       : edtSearchAvailable;
    if (!field->isEnabled())
        return;
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

void TArticlesPage::TriggerForFocusedList(QAction* available, QAction* selected)
{
    const QWidget* focus = QApplication::focusWidget();
    QAction* target = grpVorhandeneArtikel->isAncestorOf(focus)     ? available
                      : grpAusgewaehlteArtikel->isAncestorOf(focus) ? selected
                                                                    : nullptr;
    // Through the button's action, so that a list without articles does nothing here either.
    if (target && target->isEnabled())
        target->trigger();
}

void TArticlesPage::TellReloadFailure(const data::TDbFailure& failure)
{
    const QString text = QStringLiteral("Die Artikelliste konnte nach dem Speichern nicht neu gelesen werden.");
    if (!failure.connectionLost) {
        win::MessageDlg(text, win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok, failure.Explanation());
        return;
    }
    // The articles left are kept in memory and come back selected with the list.
    if (win::MessageDlg(text + QStringLiteral("\r\nSoll die Verbindung zur Datenbank jetzt neu aufgebaut werden?"),
                        win::MsgKind::Confirmation, win::MsgButtons::YesNo, win::MsgResult::Yes,
                        failure.Explanation()) != win::MsgResult::Yes)
        return;
    try {
        m_host.WhileBusy([this] { m_articles.LoadArticles(*m_host.Session(), KeepPainted); });
    } catch (const std::exception& e) {
        win::MessageDlg(QStringLiteral("Die Verbindung zur Datenbank konnte nicht wieder hergestellt werden."),
                        win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok,
                        data::TDbFailure::From(e).Explanation());
    }
}

bool TArticlesPage::SaveArticleChanges()
{
    data::TMainDM& session = *m_host.Session();
    const std::vector<vat::TArticleChangePreview> preview = m_articles.PreviewArticleChanges(session.VatRates);
    // Nothing to write is said as such; a question whether to save nothing is no question.
    if (std::all_of(preview.begin(), preview.end(), [](const auto& p) { return p.unchanged; })) {
        win::MessageDlg(preview.empty()
                            ? QStringLiteral("Es gibt nichts zu speichern: es sind keine Artikel ausgewählt.")
                            : QStringLiteral("Es gibt nichts zu speichern: die ausgewählten Artikel haben "
                                             "die gewählten Mwst Sätze schon."),
                        win::MsgKind::Information, win::MsgButtons::Ok, win::MsgResult::Ok,
                        ArticleChangeDetails(preview));
        return true;
    }
    std::optional<QDateTime> until;
    if (!AskedEnd(until))
        return false;
    const std::optional<vat::TRateRule> rule = m_articles.vdseArticles.SelectionRule();
    const QStringList others = rule ? ChosenOtherBranches(grpAusgewaehlteArtikel) : QStringList();
    WarnIfJournalUnwritable();
    const data::TConnectedTills tills = ReadConnectedTills(session);
    const TTillsQuestion question =
        WithConnectedTills(QStringLiteral("Sollen die Änderungen gespeichert werden?"),
                           ArticleChangeDetails(preview) + EndNote(until) + OtherBranchesNote(others, true), tills);
    if (win::MessageDlg(question.text, win::MsgKind::Confirmation, win::MsgButtons::YesNo, win::MsgResult::Yes,
                        question.details) != win::MsgResult::Yes)
        return true;

    // What the boxes show is what the user chose; the save refuses anything else. A side
    // shown "(unverändert)" has no slot: the save leaves it as each row holds it.
    std::optional<vat::TNewSlots> shown;
    if (const auto ih = DBAuswahlArtikelMwstSatziH->KeyValue(), ah = DBAuswahlArtikelMwstSatzaH->KeyValue(); ih && ah)
        shown = vat::TNewSlots{vat::TSlotChoiceList::SlotOfKey(*ih), vat::TSlotChoiceList::SlotOfKey(*ah)};
    data::TArticleSaveResult result;
    bool cancelled = false;
    {
        widgets::TSaveProgress progress(QStringLiteral("Artikel werden gespeichert"), window());
        // The list is read again at the end of the save: the display stays painted meanwhile.
        m_host.WhileWorking([&] {
            result = m_articles.SaveArticles(
                session, shown,
                [&progress](const data::TArticleSaveProgress& p) {
                    return progress.Step({static_cast<qint64>(p.done), static_cast<qint64>(p.total),
                                          static_cast<qint64>(p.written), static_cast<qint64>(p.failed)});
                },
                KeepPainted);
        });
        cancelled = progress.CancelRequested();
        if (!result.journalFailure.isEmpty())
            m_host.NoteJournalFailure(result.journalFailure);
    }
    const bool saved = result.Saved();
    if (!saved)
        ShowOutcome(ArticleSaveOutcome(result, cancelled));
    if (!result.reloadFailure.message.isEmpty())
        TellReloadFailure(result.reloadFailure);
    if (result.written > 0)
        TellTillsToRestart(session, tills);
    const bool elsewhere = saved && shown && !others.isEmpty();
    data::TBranchRunResult here = data::BranchResultOf(m_host.BranchOffice(), result);
    // What was written returns at the end, also when the rest failed and stays selected.
    if (until && result.written > 0)
        PlanReturnOfSave(result.setId, *until, here, !elsewhere);
    if (elsewhere)
        ChangeInOtherBranches(window(), session.Process(), {{}, {}, rule, *shown, std::nullopt, until}, others, here);
    if (saved)
        ResetEnd();
    // Also after a failure: the articles that were written now show their new rates, and
    // the ones that were not stay in the selection.
    FillArticleGrids();
    m_save->setEnabled(!saved && CanSaveArticles());
    return saved;
}

void TArticlesPage::Plan()
{
    data::TMainDM& session = *m_host.Session();
    TPlanTime time;
    time.until = End();
    QStringList others;
    // Only a selection by rate can be made elsewhere: it is found anew in each branch.
    const std::optional<vat::TRateRule> rule = m_articles.vdseArticles.SelectionRule();
    const std::vector<vat::TArticleChangePreview> changes = m_articles.PreviewArticleChanges(session.VatRates);
    if (!AskPlanTime(window(), session, m_host.BranchOffice(), time, ArticleChangeDetails(changes), &others,
                     rule ? QString() : HandPickedArticlesNote()))
        return;
    const vat::TNewSlots chosen = m_articles.vdseVatRates.Choice().value_or(vat::TNewSlots{});
    if (const data::TPlanMade made = m_articles.PlanArticleChange(session, time.due, time.until); !made.Made())
        return TellNotPlanned(made.failure.Explanation());
    if (others.isEmpty() || !rule)
        TellPlanned(time);
    else
        ChangeInOtherBranches(window(), session.Process(), {{}, {}, rule, chosen, time.due, time.until}, others,
                              PlannedHere(m_host.BranchOffice(), changes.size()));
    m_host.ShowPlanLine();
    // As after a save: the selection is done with.
    m_host.WhileBusy([this, &session] { m_articles.LoadArticles(session, KeepPainted); });
    FillArticleGrids();
    m_save->setEnabled(false);
    ResetEnd();
}

void TArticlesPage::TakeBack()
{
    if (!AskToTakeBack())
        return;
    data::TMainDM& session = *m_host.Session();
    data::TTakeBackResult result;
    m_host.WhileBusy([this, &session, &result] {
        result = data::TakeBackArticleSet(session);
        result.reloadFailure = m_articles.Reload(session, KeepPainted);
    });
    TellTakeBackOutcome(result);
    if (!result.reloadFailure.message.isEmpty())
        TellReloadFailure(result.reloadFailure);
    // The list was read again after the take-back: it shows the rows as they are now, and
    // what was moved into the selection is gone, as the user agreed before the question.
    FillArticleGrids();
    m_host.UpdateUndoActions();
}

} // namespace app
