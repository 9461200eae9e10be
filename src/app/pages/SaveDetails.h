#pragma once

#include "data/MainData.h"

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
// The articles a save did not write, each with why; then those whose row already held the
// chosen pair, when there are any.
QString ArticleFailureDetails(const std::vector<data::TMainDM::TArticleFailure>& failures,
                              const std::vector<data::TMainDM::TArticleRef>& alreadyDone = {});
// What taking back a change set will restore: its items that can still be taken back, with
// the rates the slots have now.
QString RestoreDetails(const data::TChangeSet& set, const vat::TVatRateSlots& rates);
// Each article or slot not restored, and why.
QString RestoreProblemDetails(const std::vector<data::TMainDM::TRestoreProblem>& problems);
// Why the open failed: each connection tried with the client's words, or the step's error.
QString OpenFailureDetails(const std::vector<data::TMainDM::TConnectAttempt>& attempts,
                           const data::TDbFailure& afterConnect);

} // namespace app
