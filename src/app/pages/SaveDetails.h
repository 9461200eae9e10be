#pragma once

#include "data/ArticleSave.h"
#include "data/GeneralSave.h"
#include "data/MainData.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "win/MessageDlg.h"

#include <QString>

#include <vector>

namespace app {

// The texts behind the "Details" button of the pages' boxes: what a save will write before
// the user says yes, and why it failed afterwards. Rates as the lists show them.

// A count as the user writes numbers: "100.000" on a German till.
QString CountText(std::size_t n);

// "Mwst Satz 1: 7,00 % → 5,00 %" per slot, each followed by the accounts that follow it.
QString GeneralChangeDetails(const std::vector<vat::TSlotChangePreview>& changes);
// The articles that will be written, then those listed apart as "unverändert".
QString ArticleChangeDetails(const std::vector<vat::TArticleChangePreview>& changes);
// What taking back a change set will do with the rows as they are now (the previews of
// the data module): what goes back, then what is left and why, with what the rows hold now.
QString TakeBackArticleDetails(const std::vector<vat::TArticleChangePreview>& items);
QString TakeBackGeneralDetails(const std::vector<vat::TSlotChangePreview>& changes);
// Why the open failed: each connection tried with the client's words, or the step's error.
QString OpenFailureDetails(const std::vector<data::TConnectAttempt>& attempts,
                           const data::TDbFailure& afterConnect);

// What became of a save, a take-back or a planned change, as one box tells it.
enum class TOutcomeVerb { Save, TakeBack };
struct TOutcomeItem
{
    QString what; // "Name (Warengruppe)", "Mwst Satz 1", "Konto 1600 Erlöse"
    QString why;
};
struct TSaveOutcome
{
    TOutcomeVerb verb = TOutcomeVerb::Save;
    bool rateSlots = false;  // the items are rate slots, not articles
    std::size_t total = 0;   // items the run set out to write
    std::size_t written = 0; // of those, written (or found already done, for a take-back)
    bool cancelled = false;  // the user stopped the run
    // Left for good: the row moved on since (changed, deleted, already holding the value).
    std::vector<TOutcomeItem> leftAlone;
    // Not written now, each with why: they can be tried again.
    std::vector<TOutcomeItem> notWritten;
    // Why the run failed as a whole when no item says it (the connection, a refused choice).
    QString failure;
    // Why the run could not be recorded in the journal; empty when it was.
    QString journalFailure;
    // A plan's run: what was not written stays planned for another try.
    bool stillPlanned = false;
};
struct TOutcomeText
{
    QString headline;
    QString details;
    win::MsgKind kind = win::MsgKind::Information;
    // Everything written, nothing left, nothing to tell beyond the headline.
    bool clean = false;
};
// A headline for the outcome (written / cancelled after N / partly / nothing written), the
// counts in the user's digits, and details with the items left grouped by their reason,
// each reason once with its count and each item once under it.
TOutcomeText DescribeOutcome(const TSaveOutcome& outcome);
// The outcome of one plan that ApplyDuePlans carried out or kept; its box is
// DescribeOutcome(PlanOutcome(result)).
TSaveOutcome PlanOutcome(const data::TPlanResult& result);
// The outcome of an article save; `cancelled` when the user stopped it.
TSaveOutcome ArticleSaveOutcome(const data::TArticleSaveResult& result, bool cancelled);
// The outcome of a take-back.
TSaveOutcome TakeBackOutcome(const data::TTakeBackResult& result, bool rateSlots);
// Shows an outcome's box; one that is clean shows nothing unless `evenWhenClean`.
void ShowOutcome(const TSaveOutcome& outcome, bool evenWhenClean = false);

} // namespace app
