#include "app/pages/ArticlesModel.h"

#include "data/ArticleList.h"
#include "data/MainData.h"

namespace app {

TArticlesModel::TArticlesModel(QObject* parent) : QObject(parent) {}

TArticlesModel::~TArticlesModel()
{
    vdseVatRates.Close();
    vdseArticles.Close();
}

void TArticlesModel::OpenArticleData(data::TMainDM& session, const TBusy& busy)
{
    vdseArticles.Open();
    vdseVatRates.Open();
    vdseVatRates.Append({1, 2});
    dsoNewVatRates.Reset();
    LoadArticles(session, busy);
}

void TArticlesModel::CloseArticleData()
{
    m_slotListRead = false;
    dsoVatRares.Clear();
    vdseVatRates.Close();
    dsoNewVatRates.Reset();
    vdseArticles.Close();
}

void TArticlesModel::Take(const data::TArticleListInfo& info)
{
    m_listNotice = info.notice;
    m_longArticleNames = info.longArticleNames;
    m_longGroupNames = info.longGroupNames;
    // Once per opened page: the lookup boxes keep their list while the page is open.
    if (!m_slotListRead) {
        dsoVatRares.Refresh(info.slotList);
        m_slotListRead = true;
    }
}

void TArticlesModel::LoadArticles(data::TMainDM& session, const TBusy& busy)
{
    vdseArticles.Empty();
    Take(data::ReadArticleList(session, vdseArticles, busy));
    // What an earlier save left stays in the selection until it is written.
    for (const std::int32_t id : m_keepSelected)
        vdseArticles.SetSelected(id, true);
    m_keepSelected.clear();
}

data::TDbFailure TArticlesModel::ReloadKeepingSelection(data::TMainDM& session, const TBusy& busy)
{
    if (!vdseArticles.Active())
        return {};
    for (const vat::TArticleRow& row : vdseArticles.Rows())
        if (row.ausgewaehlt == 1)
            m_keepSelected.push_back(row.artikelid);
    return Reload(session, busy);
}

data::TDbFailure TArticlesModel::Reload(data::TMainDM& session, const TBusy& busy)
{
    if (!vdseArticles.Active())
        return {};
    try {
        LoadArticles(session, busy);
    } catch (const std::exception& e) {
        return data::TDbFailure::From(e);
    }
    return {};
}

std::vector<vat::TArticleRow> TArticlesModel::SelectedRows() const
{
    std::vector<vat::TArticleRow> rows;
    rows.reserve(vdseArticles.SelectedCount());
    for (const vat::TArticleRow& row : vdseArticles.Rows())
        if (row.ausgewaehlt == 1)
            rows.push_back(row);
    return rows;
}

std::vector<vat::TArticleChangePreview> TArticlesModel::PreviewArticleChanges(const vat::TVatRateSlots& rates) const
{
    std::vector<vat::TArticleChangePreview> out;
    out.reserve(vdseArticles.SelectedCount());
    // Without a choice the pair 0/0 stands in, as the save would refuse it anyway.
    const vat::TNewSlots choice = vdseVatRates.Choice().value_or(vat::TNewSlots{0, 0});
    for (const vat::TArticleRow& row : vdseArticles.Rows())
        if (row.ausgewaehlt == 1)
            out.push_back(vat::ArticleChangeOf(row.artikelbezeichnung, row.warengruppe, row.idmwstsatzih,
                                               row.idmwstsatzah, choice.imhaus, choice.ausserhaus, rates));
    return out;
}

data::TArticleSaveResult TArticlesModel::SaveArticles(data::TMainDM& session,
                                                      const std::optional<vat::TNewSlots>& shown,
                                                      const data::TPassProgress& progress, const TBusy& busy)
{
    data::TArticleSaveResult result;
    const std::optional<vat::TNewSlots>& chosen = vdseVatRates.Choice();
    if (!chosen || !chosen->ChangesAny() || !shown || *shown != *chosen) {
        result.failure = data::NotWritten(QStringLiteral(
            "die angezeigten neuen Mwst Sätze sind nicht die gewählten. Bitte wählen Sie die Mwst Sätze "
            "erneut aus."));
        return result;
    }
    // Each selected row is tried: whether it still needs the change is decided by what its
    // row holds when the save comes to it, not by the list read earlier.
    result = data::SaveArticles(session, {SelectedRows(), *chosen, progress});
    // A save that could not set out leaves the list and its selection as they are.
    if (!result.failure.message.isEmpty())
        return result;
    m_keepSelected = result.KeepSelected();
    try {
        LoadArticles(session, busy);
    } catch (const std::exception& e) {
        // The articles are written; only the list could not be read again. The page tells
        // the user, and the articles left are selected once the list can be read.
        result.reloadFailure = data::TDbFailure::From(e);
    }
    return result;
}

data::TPlanMade TArticlesModel::PlanArticleChange(data::TMainDM& session, const QDateTime& due,
                                                  const std::optional<QDateTime>& until) const
{
    data::TArticlePlanInput input;
    input.due = due;
    input.until = until;
    input.newSlots = vdseVatRates.Choice().value_or(vat::TNewSlots{});
    input.articles = SelectedRows();
    input.rule = vdseArticles.SelectionRule();
    return data::PlanArticleChange(session, input);
}

} // namespace app
