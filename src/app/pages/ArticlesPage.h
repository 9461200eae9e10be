#pragma once

#include "app/pages/ArticlesModel.h"
#include "app/pages/VatPage.h"

#include <QList>

class QGroupBox;
class QLabel;
class QToolButton;

namespace data {
struct TDbFailure;
}

namespace widgets {
class TArticleGrid;
class TDBLookupComboBox;
class TSearchField;
} // namespace widgets

namespace app {

// "Artikel": the articles of the database in one list, those chosen in the other, and the
// in-house and out-of-house slots they are to get. Its state is its model; its controls are
// made on first use (Build), the buttons beside "Ändern" with the page.
class TArticlesPage : public TVatPage
{
    Q_OBJECT
public:
    TArticlesPage(TPageHost& host, QWidget* parent);

    // The page's state: its list, selection and choices.
    TArticlesModel& Model() { return m_articles; }
    // Makes the page's controls once; entering the page, or anything else that needs them,
    // calls this first.
    void Build();
    bool Built() const { return m_built; }

    // Fills both lists from the model and enables what has something to work on.
    void FillArticleGrids();
    // Saves the chosen slots to the selected articles after the user's yes; false when they
    // were not saved.
    bool SaveArticleChanges();
    // Moves the ticked articles of one list into the other.
    void actSelectArticleExecute();
    void actUnselectArticleExecute();
    // "Ändern" has something to do: a selection, and a side that gets a slot.
    bool CanSaveArticles();

    bool SaveChanges() override { return SaveArticleChanges(); }
    // Reads the list anew and shows it.
    void Enter() override;
    void Leave() override;
    // Shows the page's data again after a failed page switch, or shows the page empty and
    // disabled when the data cannot be read: never the closed remains of the switch.
    void Reopen() noexcept;

    // The page's part of the window's Tab round; empty until it is built.
    QList<QWidget*> TabRound() const;

Q_SIGNALS:
    // Build made the page's controls.
    void ControlsMade();

protected:
    void TakeBack() override;
    void Plan() override;

private:
    // The parts of the page, in the order they are made.
    void CreateArticleActions();
    void CreateAvailableArticles();
    void CreateSelectedArticles();
    void CreateArticleSearch();
    void CreateArticleButtons();
    void CreateArticleShortcuts();
    void CreateRateSelect();
    void BindArticleLookups();
    void CreateRecordButtons();

    void actSelectByRateExecute();
    void FindArticle();
    // The button's action of the list that has the focus, if any, when it is enabled.
    void TriggerForFocusedList(QAction* available, QAction* selected);
    // Moves ticks and keeps those a search hides, in both lists.
    void KeepHiddenTicks(const std::function<void()>& move);
    // After a save whose list could not be read again: tells why, and offers to connect
    // anew when the connection was lost.
    void TellReloadFailure(const data::TDbFailure& failure);
    void ShowBranchChoiceFor(bool anySelected);

    TArticlesModel m_articles;
    bool m_built = false;

    QToolButton* btnUndoArticleVatRates = nullptr;
    QToolButton* btnPlanArticleVatRates = nullptr;
    QToolButton* btnReportArticles = nullptr;
    QToolButton* btnReturnArticles = nullptr;

    QAction* actSelectArticle = nullptr;
    QAction* actUnselectArticle = nullptr;
    QAction* actContractAvailableArticles = nullptr;
    QAction* actExpandAvailableArticles = nullptr;
    QAction* actContractSelectedArticles = nullptr;
    QAction* actExpandSelectedArticles = nullptr;
    // Keyboard only: the contract and expand buttons of the list that has the focus.
    QAction* actContractFocusedArticles = nullptr;
    QAction* actExpandFocusedArticles = nullptr;
    QAction* actFindArticle = nullptr;
    // "Nach Satz auswählen …" (Strg+R): the available articles that hold chosen slots.
    QAction* actSelectByRate = nullptr;

    QGroupBox* grpVorhandeneArtikel = nullptr;
    widgets::TArticleGrid* grdVorhandeneArtikel = nullptr;
    widgets::TSearchField* edtSearchAvailable = nullptr;
    QToolButton* btnContractAvailableArticles = nullptr;
    QToolButton* btnExpandAvailableArticles = nullptr;
    QToolButton* btnSelectArticle = nullptr;
    QToolButton* btnUnselectArticle = nullptr;
    QToolButton* btnSelectByRate = nullptr;
    QGroupBox* grpAusgewaehlteArtikel = nullptr;
    QLabel* LabelArtikelMwstSatziH = nullptr;
    widgets::TDBLookupComboBox* DBAuswahlArtikelMwstSatziH = nullptr;
    QLabel* LabelArtikelMwstSatzaH = nullptr;
    widgets::TDBLookupComboBox* DBAuswahlArtikelMwstSatzaH = nullptr;
    widgets::TArticleGrid* grdAusgewArtikel = nullptr;
    widgets::TSearchField* edtSearchSelected = nullptr;
    QToolButton* btnContractSelectedArticles = nullptr;
    QToolButton* btnExpandSelectedArticles = nullptr;
    QToolButton* btnSetArticleVatRates = nullptr;
};

} // namespace app
