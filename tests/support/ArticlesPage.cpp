/*
 * Binds the articles model to one session so tests can call it without passing the session each
 * time. It also adds helpers that reuse one page per session and read its list again after a
 * take-back or a due-plan run.
 */
#include "ArticlesPage.h"

namespace testsupport {

ArticlesPage::ArticlesPage(data::TMainDM& dm) : app::TArticlesModel(&dm), m_dm(dm) {}

bool ArticlesPage::PlanArticleChange(const QDateTime& due)
{
    const data::TPlanMade made = app::TArticlesModel::PlanArticleChange(m_dm, due);
    LastFailure = made.failure;
    return made.Made();
}

ArticlesPage& page(data::TMainDM& dm)
{
    if (auto* found = dm.findChild<ArticlesPage*>(QString(), Qt::FindDirectChildrenOnly))
        return *found;
    // The new page has the session as its parent, so the session owns it and the next lookup finds
    // it among its direct children.
    return *new ArticlesPage(dm);
}

data::TTakeBackResult takeBackArticles(data::TMainDM& dm)
{
    ArticlesPage& p = page(dm);
    data::TTakeBackResult result = data::TakeBackArticleSet(dm, p.OnArticleSaveProgress);
    result.reloadFailure = p.Reload(dm);
    return result;
}

std::vector<data::TPlanResult> applyDuePlans(data::TMainDM& dm, const QStringList& except)
{
    ArticlesPage& p = page(dm);
    data::TDueRunResult run = data::ApplyDuePlans(dm, except, p.OnArticleSaveProgress);
    // The list is read again only when at least one plan was carried out.
    if (!run.plans.empty())
        p.ReloadKeepingSelection(dm);
    return std::move(run.plans);
}

} // namespace testsupport
