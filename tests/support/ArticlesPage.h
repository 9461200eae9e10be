#pragma once

// The articles page's model driving one session, as the window drives it: the tests that
// work below the window select, save and plan through it.

#include "app/pages/ArticlesModel.h"
#include "OutcomePrint.h"
#include "data/MainData.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"

#include <QDateTime>
#include <QStringList>

#include <optional>
#include <vector>

namespace testsupport {

class ArticlesPage : public app::TArticlesModel
{
public:
    explicit ArticlesPage(data::TMainDM& dm);

    void OpenArticleData() { app::TArticlesModel::OpenArticleData(m_dm, OnBusy); }
    void LoadArticles() { app::TArticlesModel::LoadArticles(m_dm, OnBusy); }
    data::TArticleSaveResult SaveArticles(const std::optional<vat::TNewSlots>& shown)
    {
        return app::TArticlesModel::SaveArticles(m_dm, shown, OnArticleSaveProgress, OnBusy);
    }
    data::TArticleSaveResult SaveArticles(const std::optional<vat::TSlotPair>& shown)
    {
        return SaveArticles(shown ? std::optional(vat::TNewSlots{shown->imhaus, shown->ausserhaus}) : std::nullopt);
    }
    template <class Shown> bool SaveArticleVatRates(const Shown& shown) { return SaveArticles(shown).Saved(); }
    std::vector<vat::TArticleChangePreview> PreviewArticleChanges() const
    {
        return app::TArticlesModel::PreviewArticleChanges(m_dm.VatRates);
    }
    // False, with the reason in LastFailure, when no plan was made.
    bool PlanArticleChange(const QDateTime& due);

    // Watches the saves and take-backs made through this page.
    data::TPassProgress OnArticleSaveProgress;
    // Told now and then while a list is read.
    std::function<void()> OnBusy;
    data::TDbFailure LastFailure;

private:
    data::TMainDM& m_dm;
};

// The page of `dm`, made at first use and gone with the session.
ArticlesPage& page(data::TMainDM& dm);

// A take-back of the latest article set, the page's list read again afterwards as the window
// does it.
data::TTakeBackResult takeBackArticles(data::TMainDM& dm);
// The due plans carried out, the page's list read again with its selection, as the window
// does it.
std::vector<data::TPlanResult> applyDuePlans(data::TMainDM& dm, const QStringList& except = {});

} // namespace testsupport
