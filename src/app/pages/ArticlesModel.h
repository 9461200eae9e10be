#pragma once

// The articles page's state: the article list with its selection and the rule it was made
// by, the slot list of the lookup boxes and the new slots chosen. It is read from and
// written through a session, which keeps none of it.

#include "data/ArticleList.h"
#include "data/ArticleSave.h"
#include "data/DbFailure.h"
#include "data/PlanMaking.h"
#include "vat/ArticlesTable.h"
#include "vat/ChangePreview.h"
#include "vat/NewVatRatesSource.h"
#include "vat/VatRatesChoice.h"
#include "vat/VatRatesListSource.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace data {
class TMainDM;
}

namespace app {

class TArticlesModel : public QObject
{
    Q_OBJECT
public:
    explicit TArticlesModel(QObject* parent = nullptr);
    ~TArticlesModel() override;

    vat::TVatRatesListSource dsoVatRares; // the slot list, for the lookup lists
    vat::TVatRatesChoice vdseVatRates;
    vat::TNewVatRatesSource dsoNewVatRates{&vdseVatRates, this};
    vat::TArticlesTable vdseArticles;

    // Told now and then while a long read runs, so that the window keeps itself painted.
    using TBusy = std::function<void()>;

    // Every entry into the page: the list of `session`'s database read, the new slots back
    // at in-house slot 1 and out-of-house slot 2, whether or not the host has them. Throws
    // when the list cannot be read.
    void OpenArticleData(data::TMainDM& session, const TBusy& busy = {});
    void CloseArticleData();
    // Reads the list again; the articles an earlier save left stay selected until they are
    // written. Throws when it cannot be read.
    void LoadArticles(data::TMainDM& session, const TBusy& busy = {});
    // The same, keeping the user's own selection as it is (after a take-back or a plan's
    // run, which write behind the page). Why it could not be read; an empty message when
    // it could or the page is closed.
    data::TDbFailure ReloadKeepingSelection(data::TMainDM& session, const TBusy& busy = {});
    // The same, the selection done with (after a take-back, as the user agreed).
    data::TDbFailure Reload(data::TMainDM& session, const TBusy& busy = {});
    void SelectArticle(std::int32_t artikelid) { vdseArticles.SetSelected(artikelid, true); }
    void UnselectArticle(std::int32_t artikelid) { vdseArticles.SetSelected(artikelid, false); }
    // When the server could not order the last list read because it cannot convert a name,
    // which names those were, in German; empty otherwise. Once per list read.
    QString TakeArticleListNotice() { return std::exchange(m_listNotice, QString()); }
    // The whole names of the articles and product groups that the list holds cut to its text
    // width, by article id and by the cut group name; the search finds them by these.
    const QHash<std::int32_t, QString>& LongArticleNames() const { return m_longArticleNames; }
    const QHash<QString, QString>& LongGroupNames() const { return m_longGroupNames; }

    // The selected articles, each with the pair it shows.
    std::vector<vat::TArticleRow> SelectedRows() const;
    // What a save would write, rated by `rates`: nothing is read or written.
    std::vector<vat::TArticleChangePreview> PreviewArticleChanges(const vat::TVatRateSlots& rates) const;
    // Writes the chosen slots to every selected article (data::TArticleSave), then reads the
    // list again with the articles not written selected. `shown` is what the page shows: the
    // save refuses, writing nothing, when it is none or not the choice, so that nothing is
    // written that the user did not see.
    data::TArticleSaveResult SaveArticles(data::TMainDM& session, const std::optional<vat::TNewSlots>& shown,
                                          const data::TPassProgress& progress = {}, const TBusy& busy = {});
    data::TArticleSaveResult SaveArticles(data::TMainDM& session, const std::optional<vat::TSlotPair>& shown)
    {
        return SaveArticles(session,
                            shown ? std::optional(vat::TNewSlots{shown->imhaus, shown->ausserhaus}) : std::nullopt);
    }
    bool SaveArticleVatRates(data::TMainDM& session, const std::optional<vat::TNewSlots>& shown)
    {
        return SaveArticles(session, shown).Saved();
    }
    bool SaveArticleVatRates(data::TMainDM& session, const std::optional<vat::TSlotPair>& shown)
    {
        return SaveArticles(session, shown).Saved();
    }
    // Stores what a save would do now as a plan due at `due` (data::PlanArticleChange), with
    // its return at `until` when it is for a limited time.
    data::TPlanMade PlanArticleChange(data::TMainDM& session, const QDateTime& due,
                                      const std::optional<QDateTime>& until = std::nullopt) const;

private:
    void Take(const data::TArticleListInfo& info);

    std::vector<std::int32_t> m_keepSelected;
    bool m_slotListRead = false;
    QString m_listNotice;
    QHash<std::int32_t, QString> m_longArticleNames;
    QHash<QString, QString> m_longGroupNames;
};

} // namespace app
